#include "failure/run_state.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace fdbutil {
namespace {

std::optional<FileOpening> openingFile;

// Before the top of the program takes over there is no screen to keep in step and no
// terminal to give back: a failure this early has nowhere better to go than standard output,
// and the exit status still carries the code.
[[noreturn]] void EndWithoutProgram(const RunEnding& ending) {
  if (ending.cause == RunEnding::Cause::kFailure) {
    std::fwrite(ending.reportLine.data(), 1, ending.reportLine.size(), stdout);
    std::fflush(stdout);
  }
  CurrentRun().openFiles.ReleaseAll();
  if (ending.cause == RunEnding::Cause::kSignal) {
    std::signal(ending.signal, SIG_DFL);
    std::raise(ending.signal);
  }
  std::exit(CurrentRun().ExitStatus());
}

RunEnd installedEnd = EndWithoutProgram;

}  // namespace

RunState& CurrentRun() {
  static RunState run;
  return run;
}

FileOpeningScope::FileOpeningScope(std::string_view file, CodeLocation where)
    : outer_(openingFile) {
  openingFile = FileOpening{file, where};
}

FileOpeningScope::~FileOpeningScope() {
  openingFile = outer_;
}

std::optional<FileOpening> FileOpeningScope::Innermost() {
  return openingFile;
}

void InstallRunEnd(RunEnd end) {
  installedEnd = end;
}

void EndRun(const RunEnding& ending) {
  installedEnd(ending);
  EndWithoutProgram(ending);  // not reached: an end never returns
}

}  // namespace fdbutil
