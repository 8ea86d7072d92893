#pragma once

#include "console/text_console.h"
#include "state/program_state.h"

namespace fdbutil {

// One pass over allfiles.dat: every E: or e: becomes F:, block by block, while the progress
// bar grows; then the report of the counters and a key to return to the menu.
void ConversionPass(ProgramState& state, TextConsole& console);

}  // namespace fdbutil
