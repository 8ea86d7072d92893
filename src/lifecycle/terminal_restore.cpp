/*
 * Releases the console, then puts back the input mode saved in the run state; without a console
 * neither happens.
 */
#include "lifecycle/terminal_restore.h"

#include "console/terminal.h"
#include "console/text_console.h"
#include "lifecycle/run_state.h"

namespace fdbutil {

void RestoreTerminal() {
  RunState& run = Run();
  if (run.console == nullptr) return;
  run.console->Release();
  RestoreTerminalSettings();
}

void RestoreTerminalSettings() {
  RunState& run = Run();
  if (run.console == nullptr || !run.savedBreakChecking) return;
  terminal::RestoreMode(run.console->streams().input, *run.savedBreakChecking);
  // Once this is empty, a second call returns before touching the mode.
  run.savedBreakChecking.reset();
}

}  // namespace fdbutil
