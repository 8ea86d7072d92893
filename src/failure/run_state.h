#pragma once
// The state of the run that a failure's end needs: the failure being reported, the file it
// concerns, the open files.

#include <cstdlib>
#include <optional>

#include "failure/failure_code.h"
#include "failure/file_fault.h"
#include "failure/open_files.h"

namespace fdbutil {

// The state of the run itself, from the start to the end of the process. The terminal's
// settings belong to the terminal session (os/terminal_session.h), and whether the standard
// streams are the terminal to the console (TextConsole::streams).
struct RunState {
  // The failure being reported; nothing while none has been. Set by Raise, read by the end
  // of the program for its prompt and its exit status.
  std::optional<FailureCode> failureCode;
  // The file that the failure being reported concerns, and why; empty for a failure of no
  // file, such as an overflow. Set by Raise, written by the end of the program.
  KeptFileFault fileFault;
  // The files open at the moment; each enters at its Open and leaves at its Close, and the
  // end of the program closes what is left.
  OpenFiles openFiles;

  // The exit status of the process: the failure's code, 0 when none was reported.
  int ExitStatus() const { return failureCode ? static_cast<int>(*failureCode) : EXIT_SUCCESS; }
};

RunState& Run();

}  // namespace fdbutil
