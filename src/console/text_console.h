#pragma once
// The console: the screen model and the keyboard, on a terminal or on redirected streams, and
// the routines of the screens that use them: a key with its value, a centred line.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_backend.h"
#include "console/console_streams.h"
#include "console/screen.h"
#include "console/terminal_setup.h"
#include "failure/report.h"
#include "os/clock.h"
#include "os/signals.h"
#include "state/program_state.h"

namespace fdbutil {

// The text screen and the keyboard. Every change goes to the screen model first; a terminal
// on standard output is then brought up to date by painting the difference, through the
// console backend of the system (console/console_backend.h), and a redirected standard
// output, or a terminal that takes no control sequences, receives the printed texts with
// CR LF line ends instead.
//
// How a console operation can end the program:
// - The end of the input never does: PollKey then gives no key and InputEnded says so, and
//   the caller ends the run (the main menu, or the pass at its report).
// - A termination signal does, at a safe point, through the end that the top of the program
//   installed (ServicePendingSignals, os/signals.h). PollKey, RepeatPrint, FlushIfDue and
//   WaitAnyKey are safe points: they act on every signal noted before or while they run. Every
//   write to the output is one too, for a signal that cuts it short, so that an output that takes
//   nothing never keeps a termination waiting: that adds Flush, AwaitInput, WriteDirect and
//   Release. Both kinds are marked below.
// - A failure does, as everywhere: SetColours and MoveCursor with an argument out of range
//   fail with "Illegal function call" through Raise.
class TextConsole {
 public:
  explicit TextConsole(ConsoleStreams streams, TerminalSetup setup = {});

  // A colour out of range (foreground 0-31, background 0-15) fails with "Illegal function
  // call".
  void SetColours(int foreground, std::optional<int> background = std::nullopt,
                  CodeLocation where = CodeLocation::Here());
  void ClearScreen();
  // A row outside 1-25 or a column outside 1-80 fails with "Illegal function call".
  void MoveCursor(int row, int column, CodeLocation where = CodeLocation::Here());
  void PrintText(std::string_view text, bool lineEnd);
  // Prints the latest text once more, for a caller that would print it again where and as it
  // was printed, with nothing else changed on the screen since: the screen holds it already,
  // and a redirected output receives it again, counted until it is written. Then as
  // FlushIfDue, except that the clock is read only once in 16 calls. Safe point. Inline below:
  // the pass's loop calls it (conversion_pass.cpp).
  void RepeatPrint();
  // The next key's text, or an empty text when none is waiting, and from the end of the input
  // on (then InputEnded is true). A redirected input is read byte by byte: each byte is one
  // key, and the call waits for it. Safe point.
  Text PollKey();
  // The input has ended (a redirected input run out, a terminal hung up or unreadable): no key
  // will come any more.
  bool InputEnded() const { return inputEnded_ || backend_.InputEnded(); }
  // Sleeps until input may have arrived, or a signal is noted; the screen is brought up to
  // date first. Its write is a safe point.
  void AwaitInput();

  // Brings the terminal up to date now. Its write is a safe point.
  void Flush();
  // Brings it up to date when the last flush is older than a frame (about 30 per second),
  // so that a long pass costs the terminal next to nothing, and a redirected output also
  // whenever 64 KiB of text are waiting, so that they never pile up. Safe point.
  void FlushIfDue();
  // Writes text past the model as the system writes a program's plain output (the failure
  // report and the end prompt), and each CR LF moves the model's cursor as bookkeeping. On a
  // terminal that the screen is painted on, each character goes into the cell that it reaches
  // and keeps the colours shown there, and the terminal scrolls at its last row
  // (console/direct_output.h); any other output gets the bytes as they are. The first direct
  // output flushes the screen and starts where the model's cursor is; from then on the
  // terminal shows what the model does not, so the model is painted no more, and each direct
  // output goes on where the last one left the terminal's cursor. Its write is a safe point.
  void WriteDirect(std::string_view bytes);
  // Throws away every key typed but not read yet.
  void DiscardTypedKeys();
  // Waits for one key, taken whole (an escape sequence included), whatever it is. The end of
  // the input ends the wait too. Safe point.
  void WaitAnyKey();

  // Shows the cursor again where the model has it, or after direct output where that left
  // it; the screen content stays. Safe to call more than once. Its write is a safe point,
  // except once the program is ending on a signal.
  void Release();

  // Whether the screen is painted on a terminal; if not, the output receives the printed
  // texts with CR LF line ends only, as a file (a redirected output) or as a terminal that
  // takes no control sequences (TERM=dumb).
  bool PaintsTerminal() const { return streams_.outputIsTerminal && setup_.controlSequences; }

  const Screen& screen() const { return screen_; }
  const ConsoleStreams& streams() const { return streams_; }
  const TerminalSetup& setup() const { return setup_; }

 private:
  // A redirected standard output receives the bar of every block of a pass, up to 78 bytes
  // each: within a frame that would pile up megabytes, so it goes out in pieces of this size.
  static constexpr std::size_t kStreamPiece = std::size_t{64} * 1024;
  static constexpr auto kFrameInterval = std::chrono::milliseconds(33);
  // The clock is read for one repeated print in this many: a frame is then late by no more
  // than that many blocks.
  static constexpr int kRepeatsPerClockRead = 16;

  bool FrameDue() const { return CoarseNow() - lastFlush_ >= kFrameInterval; }
  // The bytes that a redirected output has waiting.
  std::size_t Waiting() const { return pendingStream_.size() + repeats_ * lastPrinted_.size(); }
  void ExpandRepeats();
  [[noreturn]] static void RefuseCall(CodeLocation where);
  void StartDirectOutput();
  Text NextRedirectedKey();
  void WriteOutput(std::string_view bytes);

  ConsoleStreams streams_;
  TerminalSetup setup_;
  Screen screen_;
  ConsoleBackend backend_;
  // What a redirected output has waiting: `pendingStream_`, then `repeats_` copies of
  // `lastPrinted_`, which the latest PrintText added to it.
  std::string pendingStream_;
  std::string lastPrinted_;
  std::size_t repeats_ = 0;
  int repeatsBeforeClock_ = kRepeatsPerClockRead;
  // Nothing is painted before the first console operation; the painter's first frame, like
  // every full repaint, hides the cursor.
  bool started_ = false;
  bool released_ = false;
  // A redirected input has ended (run out, or unreadable): no key will come.
  bool inputEnded_ = false;
  // Direct output has moved the terminal's cursor, and may have scrolled the terminal: the
  // cursor is where the last direct output left it, below everything shown so far.
  bool wroteDirect_ = false;
  std::chrono::nanoseconds lastFlush_{};
};

inline void TextConsole::RepeatPrint() {
  if (!PaintsTerminal()) ++repeats_;
  ServicePendingSignals();
  if (Waiting() >= kStreamPiece) {
    Flush();
  } else if (--repeatsBeforeClock_ == 0) {
    repeatsBeforeClock_ = kRepeatsPerClockRead;
    if (FrameDue()) Flush();
  }
}

// The console routines that the screens share. Like every routine of the screens and the pass,
// they take their inputs and leave their results in the program-wide state (ProgramState),
// under the names of its fields, not as arguments.
// Waits for one key: `keyText` gets its text and `choice` its numeric value. False when the
// input ends instead (`keyText` is then empty): the caller ends the run.
[[nodiscard]] bool WaitKey(ProgramState& state, TextConsole& console);
// Prints `lineText` centred on row `lineRow`, followed by a line end.
void CenterLine(ProgramState& state, TextConsole& console);

}  // namespace fdbutil
