#pragma once
// What the terminal session does around a stop of the process.

namespace fdbutil {

// For the stop handler: gives the terminal back before the process stops (the settings found
// at the start, the cursor shown), and takes it again once it continues. They wait no more
// than a moment for an output that takes nothing: its cursor sequence is then left out.
void GiveTerminalBackForStop();
void TakeTerminalAfterContinue();

}  // namespace fdbutil
