#pragma once
// The run from its start to its one end.

#include "state/run_options.h"

namespace fdbutil {

// Prepares the run (the standard streams, the NO87 line, the signals, the console, the
// terminal session and the end of the run) and enters the main menu, which never returns.
// From then on every end of the run, whether after a failure's report (Raise), on a
// termination signal (ServicePendingSignals) or on key 2 (the main menu), goes through
// EndRun to the one end here: it writes the report, releases the open files, asks for a key
// after a failure on the terminal, gives the terminal back, tells on standard error of a
// database that a pass found missing and names the failing file, and ends the process with
// the failure's code or by the signal.
[[noreturn]] void StartUp(const RunOptions& options);

}  // namespace fdbutil
