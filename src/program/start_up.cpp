#include "program/start_up.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "console/terminal_setup.h"
#include "console/text_console.h"
#include "failure/run_state.h"
#include "failure/run_time_error.h"
#include "os/signals.h"
#include "os/standard_streams.h"
#include "os/terminal.h"
#include "program/end_program.h"
#include "program/main_menu.h"
#include "program/terminal_restore.h"
#include "state/program_state.h"

namespace fdbutil {
namespace {

// The one line that the NO87 setting shows, before anything else.
void ShowNo87() {
  const char* value = std::getenv("NO87");
  if (value == nullptr) return;
  std::string_view text = value;
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (text.empty()) return;
  terminal::WriteAll(STDOUT_FILENO, text);
  terminal::WriteAll(STDOUT_FILENO, "\r\n");
}

ConsoleStreams DetectStreams() {
  return {STDIN_FILENO, STDOUT_FILENO, terminal::IsTerminal(STDIN_FILENO),
          terminal::IsTerminal(STDOUT_FILENO)};
}

// Standard input when it is a terminal. With the input redirected, the terminal that shows
// the screen is still the user's keyboard: what is typed there must neither echo nor send
// signals.
int KeyboardTerminal(const ConsoleStreams& streams) {
  if (streams.inputIsTerminal) return streams.input;
  if (streams.outputIsTerminal) return streams.output;
  return -1;
}

}  // namespace

// There is no system version to test and no memory to give back on this platform; the run
// starts with its three standard streams in place, then the NO87 line.
void StartUp() {
  OpenClosedStandardStreams();
  ShowNo87();
  InstallSignalHandlers();
  static TextConsole console(DetectStreams(), DetectTerminalSetup());
  RunState& run = Run();
  run.inputIsConsole = console.streams().inputIsTerminal;
  run.outputIsConsole = console.streams().outputIsTerminal;
  run.keyboardTerminal = KeyboardTerminal(console.streams());
  if (run.keyboardTerminal >= 0) {
    run.savedBreakChecking = terminal::EnterRawMode(run.keyboardTerminal);
  }
  PrepareForStops(run.keyboardTerminal, console.PaintsTerminal() ? STDOUT_FILENO : -1,
                  run.savedBreakChecking ? &*run.savedBreakChecking : nullptr);
  run.console = &console;
  InstallFailureEnd(EndAfterReport);
  std::atexit(RestoreTerminal);
  static ProgramState state;
  MainMenu(state, console);
}

}  // namespace fdbutil
