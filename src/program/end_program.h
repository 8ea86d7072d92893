#pragma once

namespace fdbutil {

// The only way out of a started run: closes the open files, prompts after a failure when both
// standard streams are the terminal, gives the terminal back and exits with the failure code
// (0 after a normal end).
[[noreturn]] void EndProgram();

// Closes every file still open, newest first, each as its own Close would.
void CloseOpenFiles();

}  // namespace fdbutil
