// One note, rewritten again and again in the current directory, so that run.py can time it
// on each file system: the program's own NoteProblem, and the two orders of steps that a
// rewrite from the start can take. ext4, XFS and btrfs write a file back at its close when
// it was cut to length zero before, as a guard for programs that replace a file that way.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "conversion/block_rewrite.h"

namespace fdbutil {
namespace {

constexpr std::string_view kLine = "found an e at end\r\n";

int OpenNote() {
  const int note = ::open("problem", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (note < 0) std::abort();
  return note;
}

void WriteLine(int note) {
  if (::write(note, kLine.data(), kLine.size()) != static_cast<ssize_t>(kLine.size())) {
    std::abort();
  }
}

void Cut(int note, off_t length) {
  if (::ftruncate(note, length) != 0) std::abort();
}

void Finish(benchmark::State& state) {
  std::remove("problem");
  state.SetItemsProcessed(state.iterations());
}

void CutToZeroFirst(benchmark::State& state) {
  for (auto _ : state) {
    const int note = OpenNote();
    Cut(note, 0);
    WriteLine(note);
    ::close(note);
  }
  Finish(state);
}

void WrittenThenCut(benchmark::State& state) {
  for (auto _ : state) {
    const int note = OpenNote();
    WriteLine(note);
    Cut(note, kLine.size());
    ::close(note);
  }
  Finish(state);
}

void Program(benchmark::State& state) {
  for (auto _ : state) NoteProblem('E');
  Finish(state);
}

BENCHMARK(CutToZeroFirst)->Name("Note/cut_to_zero_first")->Unit(benchmark::kMicrosecond);
BENCHMARK(WrittenThenCut)->Name("Note/written_then_cut")->Unit(benchmark::kMicrosecond);
BENCHMARK(Program)->Name("Note/NoteProblem")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fdbutil

BENCHMARK_MAIN();
