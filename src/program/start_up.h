#pragma once
// The start of a run, from the standard streams to the main menu.

namespace fdbutil {

// Prepares the run (the standard streams, the NO87 line, the signals, the console, the
// terminal session and the ends of the run) and enters the main menu, which never returns;
// the first pass keeps a backup of the database when `backupBeforeFirstPass` says so.
[[noreturn]] void StartUp(bool backupBeforeFirstPass);

}  // namespace fdbutil
