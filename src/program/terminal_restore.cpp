#include "program/terminal_restore.h"

#include "console/text_console.h"
#include "failure/run_state.h"
#include "os/terminal.h"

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
  // Keys typed on a terminal that was not the input were never read: the shell must not get
  // them either.
  const bool typedKeysUnread = run.keyboardTerminal != run.console->streams().input;
  terminal::RestoreMode(run.keyboardTerminal, *run.savedBreakChecking, typedKeysUnread);
  run.savedBreakChecking.reset();
}

}  // namespace fdbutil
