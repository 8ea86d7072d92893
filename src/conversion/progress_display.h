#pragma once
// The progress display: its title, the scale and frame, and the bar of each block.

#include "console/text_console.h"
#include "state/program_state.h"

namespace fdbutil {

// Clears the screen to white on blue, shows the title "Fixing File Database", draws the
// scale and the empty bar frame on rows 11 to 14 from the frame table, then the first bar.
// `choice` and `frameCode` take each pair as it is read and hold 999 afterwards.
void DrawProgressFrame(ProgramState& state, TextConsole& console);

// Draws the bar for `bytesDone` of `fileLength` in yellow over the track on row 13: up to 78
// cells, drawn over what is there and never erased. An empty database counts as done.
void UpdateProgressBar(ProgramState& state, TextConsole& console);

}  // namespace fdbutil
