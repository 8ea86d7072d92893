#pragma once
// The main menu: the program's first screen and its main loop.

#include "console/text_console.h"
#include "state/program_state.h"
#include "state/run_options.h"

namespace fdbutil {

// The menu takes its key through the program-wide state (ProgramState), in `keyText` and
// `choice`, as every screen does.
//
// The program's first screen and its main loop; it never returns. Key 1 runs the conversion
// pass, key 2 ends the program, and every other key paints the menu again. The first pass
// keeps a backup of the database when the options ask for one.
[[noreturn]] void MainMenu(ProgramState& state, TextConsole& console, RunOptions options);

}  // namespace fdbutil
