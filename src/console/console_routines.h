#pragma once

#include "console/text_console.h"
#include "state/program_state.h"

namespace fdbutil {

// Waits for one key: `keyText` gets its text and `choice` its numeric value.
void WaitKey(ProgramState& state, TextConsole& console);
// Prints `lineText` centred on row `lineRow`, followed by a line end.
void CenterLine(ProgramState& state, TextConsole& console);

}  // namespace fdbutil
