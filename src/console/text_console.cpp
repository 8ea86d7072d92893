#include "console/text_console.h"

#include <algorithm>

#include "numbers/float_exceptions.h"
#include "numbers/numeric_value.h"
#include "numbers/round_to_integer.h"
#include "os/clock.h"
#include "os/signals.h"
#include "os/terminal.h"
#include "run/run_end.h"

namespace fdbutil {

void TextConsole::RefuseCall(CodeLocation where) {
  Raise(FailureCode::kIllegalFunctionCall, where);
}

TextConsole::TextConsole(ConsoleStreams streams, TerminalSetup setup)
    : streams_(streams), setup_(setup), backend_(streams, setup) {}

void TextConsole::SetColours(int foreground, std::optional<int> background, CodeLocation where) {
  started_ = true;
  if (!screen_.SetColours(foreground, background)) RefuseCall(where);
}

void TextConsole::ClearScreen() {
  started_ = true;
  screen_.ClearScreen();
}

void TextConsole::MoveCursor(int row, int column, CodeLocation where) {
  started_ = true;
  if (!screen_.MoveCursor(row, column)) RefuseCall(where);
}

void TextConsole::PrintText(std::string_view text, bool lineEnd) {
  started_ = true;
  if (PaintsTerminal()) {
    screen_.PrintText(text, lineEnd);
    return;
  }
  ExpandRepeats();
  const std::size_t before = pendingStream_.size();
  screen_.PrintText(text, lineEnd, &pendingStream_);
  lastPrinted_.assign(pendingStream_, before);
}

void TextConsole::FlushIfDue() {
  ServicePendingSignals();
  if (Waiting() >= kStreamPiece || FrameDue()) Flush();
}

// The copies are made from the first ones, doubling them up to a piece of about 1 KiB, which
// stays in the fastest cache for every further copy.
void TextConsole::ExpandRepeats() {
  constexpr std::size_t kCopyPiece = 1024;
  const std::size_t unit = lastPrinted_.size();
  const std::size_t length = repeats_ * unit;
  repeats_ = 0;
  if (length == 0) return;
  const std::size_t start = pendingStream_.size();
  pendingStream_.reserve(start + length);
  pendingStream_.append(lastPrinted_);
  // A whole number of copies, so that each piece goes on where the last one ended.
  const std::size_t piece = std::max(unit, kCopyPiece / unit * unit);
  for (std::size_t made = unit; made < length; made = pendingStream_.size() - start) {
    pendingStream_.append(pendingStream_, start, std::min({made, piece, length - made}));
  }
}

Text TextConsole::PollKey() {
  ServicePendingSignals();
  if (!streams_.inputIsTerminal) return NextRedirectedKey();
  const std::optional<DecodedKey> key = backend_.NextKey();
  if (!key || key->kind == DecodedKey::Kind::kDropped) return {};
  return key->text;
}

void TextConsole::AwaitInput() {
  Flush();
  if (streams_.inputIsTerminal) backend_.AwaitKey();
}

void TextConsole::Flush() {
  lastFlush_ = CoarseNow();
  if (!started_) return;
  // A resized terminal, or one given back and taken again, shows what the painter cannot know.
  if (TakeRepaintRequest()) backend_.Invalidate();
  if (PaintsTerminal()) {
    // A repaint would wipe the direct output, which the model does not hold.
    if (!wroteDirect_) backend_.Paint(screen_);
  } else {
    ExpandRepeats();
    // A terminal shows the glyphs; a file keeps the codes as printed, and gets them without
    // a copy: the bars of a pass make megabytes.
    if (streams_.outputIsTerminal) {
      WriteOutput(setup_.characters.glyphs.PrintedText(pendingStream_));
    } else {
      WriteOutput(pendingStream_);
    }
    pendingStream_.clear();
  }
}

void TextConsole::WriteDirect(std::string_view bytes) {
  if (!wroteDirect_) StartDirectOutput();
  if (wroteDirect_) {
    backend_.WriteDirect(screen_, bytes);
  } else {
    WriteOutput(bytes);
  }
  for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
       at = bytes.find("\r\n", at + 2)) {
    screen_.FollowDirectLineEnd();
  }
}

void TextConsole::DiscardTypedKeys() {
  if (streams_.inputIsTerminal) backend_.DiscardTypedKeys();
}

void TextConsole::WaitAnyKey() {
  Flush();
  for (;;) {
    ServicePendingSignals();
    if (backend_.NextKey() || backend_.InputEnded()) return;
    backend_.AwaitKey();
  }
}

void TextConsole::Release() {
  if (released_) return;
  released_ = true;
  Flush();
  if (!PaintsTerminal() || !started_) return;
  backend_.ShowCursor(screen_, wroteDirect_);
}

// The screen is brought up to date, so that the direct output comes after everything printed,
// and on a terminal it starts at the model's cursor, over the cells just painted.
void TextConsole::StartDirectOutput() {
  Flush();
  if (PaintsTerminal() && started_) {
    backend_.StartDirectOutput(screen_);
    wroteDirect_ = true;
  }
}

// Reads byte by byte, so that input behind the last key taken stays for whoever reads next.
Text TextConsole::NextRedirectedKey() {
  Flush();
  if (inputEnded_) return {};
  // A pipe may hold no byte for a long time; a noted signal must not wait for the next one.
  if (terminal::WaitReadable(streams_.input, -1, SignalWakeHandle()) ==
      terminal::Wait::kInterrupted) {
    return {};
  }
  const terminal::ReadResult read = terminal::Read(streams_.input, 1);
  inputEnded_ = read.ended;
  return read.bytes;
}

// Once the program ends on a signal, what the output does not take in time is given up.
void TextConsole::WriteOutput(std::string_view bytes) {
  terminal::WriteUnlessEnding(streams_.output, bytes);
}

bool WaitKey(ProgramState& state, TextConsole& console) {
  for (state.keyText = console.PollKey(); state.keyText.empty();
       state.keyText = console.PollKey()) {
    if (console.InputEnded()) return false;
    console.AwaitInput();
  }
  state.choice = StoreSingle(NumericValue(state.keyText));
  return true;
}

void CenterLine(ProgramState& state, TextConsole& console) {
  const long double free = Screen::kColumns - static_cast<long double>(state.lineText.size());
  const int column = RoundToInteger(free / 2);
  const int row = RoundToInteger(state.lineRow);
  console.MoveCursor(row, column);
  console.PrintText(state.lineText, true);
}

}  // namespace fdbutil
