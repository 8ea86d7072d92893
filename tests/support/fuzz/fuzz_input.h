#pragma once
// A fuzzer's bytes read as a row of choices, for checks that build a run from them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Reads a fuzzer's bytes as a row of choices. Past the end every choice is 0, so that every
// input, however short, describes a complete run.
class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Empty() const { return position_ >= bytes_.size(); }
  std::uint8_t Byte() { return Empty() ? 0 : bytes_[position_++]; }
  bool Bool() { return (Byte() & 1) != 0; }
  // A number from `low` to `high`, taken from one byte: for ranges of at most 256 values.
  int InRange(int low, int high) { return low + Byte() % (high - low + 1); }
  std::int32_t Int32() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
    return static_cast<std::int32_t>(bits);
  }
  // Up to `count` bytes, fewer when the input runs out.
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count && !Empty()) bytes.push_back(static_cast<char>(Byte()));
    return bytes;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace fdbutil::fuzz
