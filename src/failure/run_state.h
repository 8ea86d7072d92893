#pragma once

#include <termios.h>

#include <cstdlib>
#include <optional>

#include "failure/failure_code.h"
#include "failure/open_files.h"

namespace fdbutil {

class TextConsole;

// The state of the run itself, from StartUp to the end of the process.
struct RunState {
  // The failure being reported; nothing while none has been. Set by Raise.
  std::optional<FailureCode> failureCode;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  // The terminal settings found at start: raw mode is this system's break checking off.
  std::optional<termios> savedBreakChecking;
  // The terminal those settings belong to: the one the keys are typed on.
  int keyboardTerminal = -1;
  OpenFiles openFiles;
  TextConsole* console = nullptr;
  // Asked for on the command line; the first pass clears it once the backup is made.
  bool backupBeforeFirstPass = false;

  // The exit status of the process: the failure's code, 0 when none was reported.
  int ExitStatus() const { return failureCode ? static_cast<int>(*failureCode) : EXIT_SUCCESS; }
};

RunState& Run();

}  // namespace fdbutil
