#pragma once
// The console routines that the screens share: a key with its value, a centred line.

#include "console/text_console.h"
#include "state/program_state.h"

namespace fdbutil {

// Waits for one key: `keyText` gets its text and `choice` its numeric value. False when the
// input ends instead (`keyText` is then empty): the caller ends the run.
[[nodiscard]] bool WaitKey(ProgramState& state, TextConsole& console);
// Prints `lineText` centred on row `lineRow`, followed by a line end.
void CenterLine(ProgramState& state, TextConsole& console);

}  // namespace fdbutil
