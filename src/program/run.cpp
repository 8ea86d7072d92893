#include "program/run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/terminal_setup.h"
#include "console/text_console.h"
#include "console/visible_controls.h"
#include "os/error_mapping.h"
#include "os/process.h"
#include "os/signals.h"
#include "os/terminal.h"
#include "os/terminal_session.h"
#include "program/error_line.h"
#include "program/main_menu.h"
#include "run/run_end.h"
#include "run/run_state.h"
#include "state/program_state.h"

namespace fdbutil {
namespace {

using Cause = RunEnding::Cause;

TextConsole* runConsole = nullptr;
bool endStarted = false;

// The one line that the NO87 setting shows, before anything else. Its control codes are
// shown, never obeyed, in a terminal as in a file that may be shown on one later.
void ShowNo87(HighBytes set) {
  const std::optional<std::string> value = EnvironmentValue("NO87");
  if (!value) return;
  std::string_view text = *value;
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (text.empty()) return;
  terminal::WriteAll(StandardHandle(StandardStream::kOutput),
                     WithControlsShown(text, set) + "\r\n");
}

ConsoleStreams DetectStreams() {
  const NativeHandle input = StandardHandle(StandardStream::kInput);
  const NativeHandle output = StandardHandle(StandardStream::kOutput);
  return {input, output, terminal::IsTerminal(input), terminal::IsTerminal(output)};
}

// Standard input when it is a terminal. With the input redirected, the terminal that shows
// the screen is still the user's keyboard: what is typed there must neither echo nor send
// signals.
NativeHandle KeyboardTerminal(const ConsoleStreams& streams) {
  if (streams.inputIsTerminal) return streams.input;
  if (streams.outputIsTerminal) return streams.output;
  return kNoHandle;
}

// Long enough that keys typed at the failure are not taken as the answer. A termination
// signal ends it, as it ends every wait.
void PauseBeforePrompt() {
  SleepServicingSignals(std::chrono::milliseconds(333));
}

void PromptForKey(TextConsole& console) {
  console.WriteDirect("\r\nHit any key to return to system");
  PauseBeforePrompt();
  console.DiscardTypedKeys();
  console.WaitAnyKey();
  console.WriteDirect("\r\n");
}

bool BothStreamsAreTheTerminal(const TextConsole& console) {
  return console.streams().inputIsTerminal && console.streams().outputIsTerminal;
}

// Shows the cursor where the screen left it and puts back the terminal settings found at
// start; only the first call does the work.
void GiveTerminalBack() {
  runConsole->Release();
  Session().Leave();
}

// One line on standard error beside the report: the file that the failure concerns and the
// system's own reason, in the usual form of a tool's message. It comes once the terminal is
// given back, so that it stands below everything on the screen.
void WriteFileFault(HighBytes set) {
  const KeptFileFault& fault = CurrentRun().fileFault;
  if (fault.Empty()) return;
  const std::string_view reason = fault.Error() != 0 ? ErrorText(fault.Error()) : fault.Reason();
  const std::string line = std::string(fault.File()) + ": " + std::string(reason);
  static_cast<void>(WriteErrorLine(line, set));
}

// One line on standard error when a pass found no database, for the user who started the
// program in the wrong folder: it created an empty one, or as a preview nothing. Like the
// file fault, it comes once the terminal is given back, and before the fault, which stays the
// last line.
void WriteMissingDatabase(HighBytes set) {
  const std::string_view name = CurrentRun().missingDatabase.View();
  if (name.empty()) return;
  const std::string_view outcome =
      CurrentRun().createdMissingDatabase ? "created an empty database" : "nothing created";
  const std::string line = std::string(name) + ": not found; " + std::string(outcome);
  static_cast<void>(WriteErrorLine(line, set));
}

// An end that comes while the end goes on: a termination that cuts short the wait for the
// prompt's key or a write that the output does not take, or a failure meanwhile. Only the
// terminal is still given back; the exit status stays the first failure's.
[[noreturn]] void EndAgain(const RunEnding& ending) {
  GiveTerminalBack();
  if (ending.cause == Cause::kSignal) EndBySignal(ending.signal);
  std::exit(CurrentRun().ExitStatus());
}

// The one end of the run: after a failure's report, on a termination signal, and on key 2 or
// the end of the input.
[[noreturn]] void EndOfRun(const RunEnding& ending) {
  if (std::exchange(endStarted, true)) EndAgain(ending);
  // Through the console, so that the screen's cursor follows the report.
  if (ending.cause == Cause::kFailure) runConsole->WriteDirect(ending.reportLine);
  // Only a failure or a signal leaves files open. Nothing more is stored: a disk that failed
  // once cannot fail a sync again and be reported twice.
  CurrentRun().openFiles.ReleaseAll();
  if (ending.cause == Cause::kFailure && BothStreamsAreTheTerminal(*runConsole)) {
    PromptForKey(*runConsole);
  }
  GiveTerminalBack();
  if (ending.cause == Cause::kSignal) EndBySignal(ending.signal);
  const HighBytes set = runConsole->setup().characters.highBytes;
  WriteMissingDatabase(set);
  WriteFileFault(set);
  // A failure ends with its code as exit status, so that a script can tell it from success.
  std::exit(CurrentRun().ExitStatus());
}

}  // namespace

// The run starts with its three standard streams in place, then the NO87 line, in the
// terminal's character set; from the moment the console is up, the run ends through it.
void StartUp(const RunOptions& options) {
  OpenClosedStandardStreams();
  const TerminalSetup setup = DetectTerminalSetup();
  ShowNo87(setup.characters.highBytes);
  InstallSignalHandlers();
  static TextConsole console(DetectStreams(), setup);
  Session().Enter(KeyboardTerminal(console.streams()), console.streams().input,
                  console.PaintsTerminal() ? console.streams().output : kNoHandle);
  runConsole = &console;
  InstallRunEnd(EndOfRun);
  static ProgramState state;
  MainMenu(state, console, options);
}

}  // namespace fdbutil
