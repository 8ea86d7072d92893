#include "run/run_end.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "run/run_state.h"

namespace fdbutil {
namespace {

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

// A failure while the end of an earlier one goes on is not reported: the first is the one.
[[noreturn]] void Report(FailureCode code, CodeLocation where) {
  RunState& run = CurrentRun();
  if (!run.failureCode) run.failureCode = code;
  const ReportText line = ReportLine(code, where);
  EndRun({RunEnding::Cause::kFailure, line.View()});
}

}  // namespace

void InstallRunEnd(RunEnd end) {
  installedEnd = end;
}

void EndRun(const RunEnding& ending) {
  installedEnd(ending);
  EndWithoutProgram(ending);  // not reached: an end never returns
}

void Raise(FailureCode code, CodeLocation where) {
  Report(code, where);
}

void Raise(FailureCode code, const FileFault& fault, CodeLocation where) {
  if (!CurrentRun().failureCode) CurrentRun().fileFault.Keep(fault);
  Report(code, where);
}

}  // namespace fdbutil
