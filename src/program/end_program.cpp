#include "program/end_program.h"

#include <time.h>

#include <cstdlib>

#include "console/text_console.h"
#include "failure/run_state.h"
#include "os/signals.h"
#include "program/terminal_restore.h"

namespace fdbutil {
namespace {

// Long enough that keys typed at the failure are not taken as the answer. A termination
// signal ends it, as it ends every wait.
void PauseBeforePrompt() {
  timespec pause{0, 333'000'000};
  while (nanosleep(&pause, &pause) != 0) ServicePendingSignals();
}

void PromptForKey(TextConsole& console) {
  console.WriteDirect("\r\nHit any key to return to system");
  PauseBeforePrompt();
  console.DiscardTypedKeys();
  console.WaitAnyKey();
  console.WriteDirect("\r\n");
}

}  // namespace

void EndProgram() {
  RunState& run = Run();
  run.openFiles.CloseAll();
  if (run.failureCode && run.inputIsConsole && run.outputIsConsole && run.console) {
    PromptForKey(*run.console);
  }
  RestoreTerminal();
  // A failure ends with its code as exit status, so that a script can tell it from success.
  std::exit(run.ExitStatus());
}

void EndAfterReport(std::string_view reportLine) {
  Run().console->WriteDirect(reportLine);
  EndProgram();
}

}  // namespace fdbutil
