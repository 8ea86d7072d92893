#include "program/start_up.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "console/terminal_setup.h"
#include "console/text_console.h"
#include "console/visible_controls.h"
#include "os/signals.h"
#include "os/standard_streams.h"
#include "os/terminal.h"
#include "os/terminal_session.h"
#include "program/end_program.h"
#include "program/main_menu.h"
#include "state/program_state.h"

namespace fdbutil {
namespace {

// The one line that the NO87 setting shows, before anything else. Its control codes are
// shown, never obeyed, in a terminal as in a file that may be shown on one later.
void ShowNo87(const TerminalSetup& setup) {
  const char* value = std::getenv("NO87");
  if (value == nullptr) return;
  std::string_view text = value;
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (text.empty()) return;
  const bool utf8 = setup.characters.typed.form == TypedCharacters::Form::kUtf8;
  terminal::WriteAll(STDOUT_FILENO, WithControlsShown(text, utf8) + "\r\n");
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

// The run starts with its three standard streams in place, then the NO87 line, in the
// terminal's character set.
void StartUp(bool backupBeforeFirstPass) {
  OpenClosedStandardStreams();
  const TerminalSetup setup = DetectTerminalSetup();
  ShowNo87(setup);
  InstallSignalHandlers();
  static TextConsole console(DetectStreams(), setup);
  Session().Enter(KeyboardTerminal(console.streams()), console.streams().input,
                  console.PaintsTerminal() ? console.streams().output : -1);
  PrepareEnd(console);
  static ProgramState state;
  MainMenu(state, console, backupBeforeFirstPass);
}

}  // namespace fdbutil
