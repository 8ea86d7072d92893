// Checks FormatNumber against the reference formulation on every finite float.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "numbers/format_number.h"
#include "reference_format.h"

namespace fdbutil::verify {
namespace {

// Held in 64 bits because 2^32 itself does not fit in 32; a 32-bit loop counter would wrap to 0
// and never reach it.
constexpr std::uint64_t kPatternCount = std::uint64_t{1} << 32;
// Divides the pattern count evenly into 4096 chunks, so the last one ends exactly at 2^32 and the
// cast to 32 bits in Work loses nothing.
constexpr std::uint64_t kChunkSize = std::uint64_t{1} << 20;
constexpr std::size_t kMismatchesShown = 10;

struct Mismatch {
  std::uint32_t bits;
  std::string actual;
  std::string expected;
};

// Shared by the workers: they take chunks of bit patterns until none is left.
class Check {
 public:
  void Work() {
    std::uint64_t checked = 0;
    // Each fetch_add hands a chunk to one worker only. Once the patterns run out, every worker
    // gets a start at or above 2^32 and stops.
    for (std::uint64_t start = nextChunk_.fetch_add(kChunkSize); start < kPatternCount;
         start = nextChunk_.fetch_add(kChunkSize)) {
      for (std::uint64_t bits = start; bits < start + kChunkSize; ++bits) {
        checked += CheckOne(static_cast<std::uint32_t>(bits)) ? 1 : 0;
      }
    }
    // Added once per worker, which keeps the shared counter out of the inner loop.
    checked_ += checked;
  }

  std::uint64_t Checked() const { return checked_; }
  std::uint64_t MismatchCount() const { return mismatchCount_; }
  // Returns the vector without taking the lock, so call it only after the workers have been
  // joined.
  const std::vector<Mismatch>& FirstMismatches() const { return firstMismatches_; }

 private:
  // False for the patterns that are not finite numbers.
  bool CheckOne(std::uint32_t bits) {
    const auto value = std::bit_cast<float>(bits);
    // Infinities and NaNs take up 2^24 patterns, which leaves 4278190080 values for a full run to
    // count.
    if (!std::isfinite(value)) return false;
    std::string actual = FormatNumber(value);
    std::string expected = ReferenceFormat(value);
    if (actual != expected) Record({bits, std::move(actual), std::move(expected)});
    return true;
  }

  void Record(Mismatch mismatch) {
    ++mismatchCount_;
    const std::lock_guard lock(mutex_);
    // The mismatches kept are the first to get the lock, not necessarily the lowest bit patterns.
    if (firstMismatches_.size() < kMismatchesShown) firstMismatches_.push_back(std::move(mismatch));
  }

  std::atomic<std::uint64_t> nextChunk_ = 0;
  std::atomic<std::uint64_t> checked_ = 0;
  std::atomic<std::uint64_t> mismatchCount_ = 0;
  std::mutex mutex_;
  std::vector<Mismatch> firstMismatches_;
};

void Report(const Check& check, unsigned threads, double seconds) {
  std::printf("values checked: %llu\n", static_cast<unsigned long long>(check.Checked()));
  std::printf("mismatches:     %llu\n", static_cast<unsigned long long>(check.MismatchCount()));
  for (const Mismatch& m : check.FirstMismatches()) {
    // Nine significant digits are enough to tell any two floats apart.
    std::printf("  0x%08X  %.9g  FormatNumber \"%s\"  reference \"%s\"\n", m.bits,
                static_cast<double>(std::bit_cast<float>(m.bits)), m.actual.c_str(),
                m.expected.c_str());
  }
  std::printf("threads:        %u\n", threads);
  std::printf("elapsed:        %.1f s\n", seconds);
}

int Run() {
  // hardware_concurrency may return 0 when the number is unknown.
  const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
  Check check;
  const auto start = std::chrono::steady_clock::now();
  {
    // Leaving this block joins the threads, so the time and the results are read after all work is
    // done.
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < threadCount; ++i) workers.emplace_back([&check] { check.Work(); });
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  Report(check, threadCount, elapsed.count());
  return check.MismatchCount() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace fdbutil::verify

int main() {
  return fdbutil::verify::Run();
}
