#include "program/end_program.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "console/text_console.h"
#include "failure/run_state.h"
#include "failure/run_time_error.h"
#include "os/errno_mapping.h"
#include "os/signals.h"
#include "os/terminal.h"
#include "os/terminal_session.h"
#include "program/options.h"

namespace fdbutil {
namespace {

TextConsole* runConsole = nullptr;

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

// One line on standard error beside the report: the file that the failure concerns and the
// system's own reason, in the usual form of a tool's message. It comes once the terminal is
// given back, so that it stands below everything on the screen.
void WriteFileFault() {
  const KeptFileFault& fault = Run().fileFault;
  if (fault.Empty()) return;
  const std::string_view reason = fault.Error() != 0 ? ErrorText(fault.Error()) : fault.Reason();
  static_cast<void>(terminal::WriteAll(
      STDERR_FILENO, "fdbutil: " + Printable(fault.File()) + ": " + Printable(reason) + "\n"));
}

bool BothStreamsAreTheTerminal(const TextConsole& console) {
  return console.streams().inputIsTerminal && console.streams().outputIsTerminal;
}

// The report goes through the console, so that the screen's cursor follows it.
[[noreturn]] void EndAfterReport(std::string_view reportLine) {
  runConsole->WriteDirect(reportLine);
  EndProgram();
}

// The files are released first; then whatever the output does not take in time is given up.
[[noreturn]] void EndOnSignal(int signal) {
  Run().openFiles.ReleaseAll();
  GiveTerminalBack();
  EndBySignal(signal);
}

void RequestRepaint() {
  runConsole->RequestRepaint();
}

}  // namespace

void PrepareEnd(TextConsole& console) {
  runConsole = &console;
  InstallFailureEnd(EndAfterReport);
  InstallSignalActions(EndOnSignal, RequestRepaint);
  std::atexit(GiveTerminalBack);
}

void EndProgram() {
  RunState& run = Run();
  // Only a failure leaves files open. Its report is the one: nothing more is stored, so
  // that a disk that failed once cannot fail a sync again and be reported twice.
  run.openFiles.ReleaseAll();
  if (run.failureCode && runConsole != nullptr && BothStreamsAreTheTerminal(*runConsole)) {
    PromptForKey(*runConsole);
  }
  GiveTerminalBack();
  WriteFileFault();
  // A failure ends with its code as exit status, so that a script can tell it from success.
  std::exit(run.ExitStatus());
}

void GiveTerminalBack() {
  if (runConsole != nullptr) runConsole->Release();
  Session().Leave();
}

}  // namespace fdbutil
