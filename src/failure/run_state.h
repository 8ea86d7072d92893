#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

#include "failure/open_files.h"

namespace fdbutil {

class TextConsole;

// The state of the run itself, from StartUp to the end of the process.
struct RunState {
  std::uint16_t failureCode = 0;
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
};

RunState& Run();

}  // namespace fdbutil
