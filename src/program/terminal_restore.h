#pragma once

namespace fdbutil {

// Shows the cursor where the screen left it and puts back the terminal settings found at
// start. Safe to call any number of times; the first call does the work.
void RestoreTerminal();
// Puts back the terminal settings found at start and nothing else, which needs no memory.
void RestoreTerminalSettings();

}  // namespace fdbutil
