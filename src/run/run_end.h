#pragma once
// The one end of the run, and Raise, the program's one way of dealing with a failure: it
// keeps the failure in the run's state and ends the run with its report.

#include <string_view>

#include "failure/failure_code.h"
#include "failure/report.h"

namespace fdbutil {

// Why the run ends: normally (key 2, the end of the input), after a failure's report, or on
// a termination signal.
struct RunEnding {
  enum class Cause { kNormal, kFailure, kSignal };
  Cause cause = Cause::kNormal;
  std::string_view reportLine;  // for kFailure: the report, CR LF before and after
  int signal = 0;               // for kSignal: the signal the process ends by
};

// What the end of the run must do, which only the top of the program knows (its screen, its
// terminal); it never returns. Raise, a termination signal's safe point and the main menu
// reach it through EndRun without knowing what it does.
using RunEnd = void (*)(const RunEnding& ending);
// Start-up installs the end once its console is up. Until then, and in the unit tests, the
// end writes the report straight to standard output, releases the open files, and ends the
// process with the failure's code or by the signal.
void InstallRunEnd(RunEnd end);
[[noreturn]] void EndRun(const RunEnding& ending);

// Reports the failure and ends the run with the code as exit status; never returns.
[[noreturn]] void Raise(FailureCode code, CodeLocation where = CodeLocation::Here());
// The same for a failure that concerns a file: the file and the reason are kept in the run's
// state for the line that the end of the run writes beside the report.
[[noreturn]] void Raise(FailureCode code, const FileFault& fault,
                        CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
