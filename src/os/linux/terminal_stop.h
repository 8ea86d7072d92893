#pragma once
// What the terminal session does around a stop of the process.

namespace fdbutil {

// For the stop handler: gives the terminal back before the process stops (the settings found
// at the start, the cursor shown), and takes it again once it continues. They never wait for
// the output: the settings change at once, and a cursor sequence that the output has no room
// for at once is left out.
void GiveTerminalBackForStop();
void TakeTerminalAfterContinue();

}  // namespace fdbutil
