#pragma once
// The end of a started run, the only way out of it.

#include <string_view>

namespace fdbutil {

// The only way out of a started run: closes the open files, prompts after a failure when both
// standard streams are the terminal, gives the terminal back and exits with the failure code
// (0 after a normal end).
[[noreturn]] void EndProgram();

// Shows a failure's report line on the console, past its screen, and ends the program: the
// end that the run installs for Raise once the console is up.
[[noreturn]] void EndAfterReport(std::string_view reportLine);

}  // namespace fdbutil
