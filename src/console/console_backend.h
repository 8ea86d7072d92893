#pragma once
// The console backend of this system, chosen when the program is built: the terminal's bytes
// on POSIX, the console's cells and key events on Windows. Both have the same members, which
// the console calls without any indirection.

#if defined(_WIN32)
#include "console/windows/console_backend.h"
#else
#include "console/linux/terminal_backend.h"
#endif

namespace fdbutil {

#if defined(_WIN32)
using ConsoleBackend = WindowsConsoleBackend;
#else
using ConsoleBackend = TerminalBackend;
#endif

}  // namespace fdbutil
