#include "console/linux/terminal_backend.h"

#include <string>

#include "os/clock.h"
#include "os/signals.h"
#include "os/terminal.h"

namespace fdbutil {
namespace {

// How long after a quiet pause ended a key early its rest may still come and be dropped with
// it. Long enough for a link that stalls for seconds; a lone Esc typed by hand followed, this
// soon, by "[" or "O" and digits loses those digits, which is the safe way to be wrong.
constexpr auto kTailWindow = std::chrono::seconds(2);

}  // namespace

TerminalBackend::TerminalBackend(const ConsoleStreams& streams, const TerminalSetup& setup)
    : streams_(streams),
      escapeWait_(setup.escapeWait),
      painter_(setup.characters.glyphs),
      decoder_(setup.characters.typed) {}

void TerminalBackend::Paint(const Screen& screen) {
  terminal::WriteUnlessEnding(streams_.output,
                              painter_.Paint(screen, terminal::SizeOf(streams_.output)));
}

void TerminalBackend::StartDirectOutput(const Screen& screen) {
  direct_.emplace(screen, terminal::SizeOf(streams_.output));
}

void TerminalBackend::WriteDirect(const Screen& screen, std::string_view bytes) {
  if (direct_->Rows() <= 0 || direct_->Columns() <= 0) {
    terminal::WriteUnlessEnding(streams_.output, bytes);
    return;
  }
  terminal::WriteUnlessEnding(streams_.output,
                              painter_.PaintDirect(*direct_, direct_->Write(screen, bytes)));
}

// Moved back up to the screen's cursor, the cursor would stand on the direct output.
void TerminalBackend::ShowCursor(const Screen& screen, bool afterDirectOutput) {
  terminal::WriteUnlessEnding(
      streams_.output,
      afterDirectOutput ? std::string(terminal::kShowCursor)
                        : TerminalPainter::ShowCursor(screen, terminal::SizeOf(streams_.output)));
}

// Takes what the terminal has sent, and while a key is only begun, waits a moment for the
// rest of it; after a quiet moment, or at the end of the input, what is held counts as final.
std::optional<DecodedKey> TerminalBackend::NextKey() {
  if (!inputEnded_ && terminal::WaitReadable(streams_.input, 0) == terminal::Wait::kReadable) {
    TakeInput();
  }
  for (;;) {
    if (std::optional<DecodedKey> key = decoder_.Next(inputEnded_)) return key;
    if (!decoder_.HasPending() || inputEnded_) return std::nullopt;
    if (!RestOfKeyArrives()) {
      keyEndedEarly_ = CoarseNow();
      return decoder_.Next(true);
    }
    TakeInput();
  }
}

void TerminalBackend::AwaitKey() {
  if (!decoder_.HasPending() && !inputEnded_) {
    terminal::WaitReadable(streams_.input, -1, SignalWakeHandle());
  }
}

void TerminalBackend::DiscardTypedKeys() {
  terminal::DiscardInput(streams_.input);
  decoder_.Discard();
}

// Waits up to the escape wait for more input. A signal does not cut the wait short: a
// termination ends the program, anything else is noted and the wait goes on.
bool TerminalBackend::RestOfKeyArrives() {
  const std::chrono::nanoseconds deadline = CoarseNow() + escapeWait_;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CoarseNow());
    if (left.count() < 0) return false;
    switch (terminal::WaitReadable(streams_.input, static_cast<int>(left.count()),
                                   SignalWakeHandle())) {
      case terminal::Wait::kReadable:
        return true;
      case terminal::Wait::kTimedOut:
        return false;
      case terminal::Wait::kInterrupted:
        ServicePendingSignals();
    }
  }
}

void TerminalBackend::TakeInput() {
  const terminal::ReadResult read = terminal::Read(streams_.input, 256);
  inputEnded_ = read.ended;
  const bool late = CoarseNow() - keyEndedEarly_ > kTailWindow;
  decoder_.Feed(read.bytes, late ? KeyDecoder::Arrival::kLate : KeyDecoder::Arrival::kPrompt);
}

}  // namespace fdbutil
