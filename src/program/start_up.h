#pragma once

namespace fdbutil {

// Prepares the run (the NO87 line, the failure machinery, the terminal) and enters the main
// menu, which never returns.
[[noreturn]] void StartUp();

}  // namespace fdbutil
