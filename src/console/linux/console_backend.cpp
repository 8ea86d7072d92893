#include "console/console_backend.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/direct_output.h"
#include "console/key_decoder.h"
#include "console/terminal_painter.h"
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

// On a terminal: the screen painted with control sequences, and the bytes that the terminal
// sends decoded into PC key texts, with a wait of up to the escape wait for the rest of a key.
struct ConsoleBackend::Parts {
  Parts(const ConsoleStreams& streams, const TerminalSetup& setup)
      : streams(streams),
        escapeWait(setup.escapeWait),
        painter(setup.characters.glyphs),
        decoder(setup.characters.typed) {}

  bool RestOfKeyArrives() const;
  void TakeInput();

  ConsoleStreams streams;
  std::chrono::milliseconds escapeWait;
  TerminalPainter painter;
  std::optional<DirectOutput> direct;
  KeyDecoder decoder;
  bool inputEnded = false;
  // When a quiet pause last ended a key early; the rest of it may come until the tail window
  // has passed.
  std::chrono::nanoseconds keyEndedEarly{};
};

ConsoleBackend::ConsoleBackend(const ConsoleStreams& streams, const TerminalSetup& setup)
    : parts_(std::make_unique<Parts>(streams, setup)) {}

ConsoleBackend::~ConsoleBackend() = default;

void ConsoleBackend::Paint(const Screen& screen) {
  const NativeHandle output = parts_->streams.output;
  terminal::WriteUnlessEnding(output, parts_->painter.Paint(screen, terminal::SizeOf(output)));
}

void ConsoleBackend::Invalidate() {
  parts_->painter.Invalidate();
}

void ConsoleBackend::StartDirectOutput(const Screen& screen) {
  parts_->direct.emplace(screen, terminal::SizeOf(parts_->streams.output));
}

// A terminal without room for a cell gets the bytes as they are.
void ConsoleBackend::WriteDirect(const Screen& screen, std::string_view bytes) {
  const NativeHandle output = parts_->streams.output;
  DirectOutput& direct = *parts_->direct;
  if (direct.Rows() <= 0 || direct.Columns() <= 0) {
    terminal::WriteUnlessEnding(output, bytes);
    return;
  }
  terminal::WriteUnlessEnding(output,
                              parts_->painter.PaintDirect(direct, direct.Write(screen, bytes)));
}

// Moved back up to the screen's cursor, the cursor would stand on the direct output.
void ConsoleBackend::ShowCursor(const Screen& screen, bool afterDirectOutput) {
  const NativeHandle output = parts_->streams.output;
  terminal::WriteUnlessEnding(
      output, afterDirectOutput ? std::string(terminal::kShowCursor)
                                : TerminalPainter::ShowCursor(screen, terminal::SizeOf(output)));
}

// Takes what the terminal has sent, and while a key is only begun, waits a moment for the
// rest of it; after a quiet moment, or at the end of the input, what is held counts as final.
std::optional<DecodedKey> ConsoleBackend::NextKey() {
  Parts& parts = *parts_;
  if (!parts.inputEnded &&
      terminal::WaitReadable(parts.streams.input, 0) == terminal::Wait::kReadable) {
    parts.TakeInput();
  }
  for (;;) {
    if (std::optional<DecodedKey> key = parts.decoder.Next(parts.inputEnded)) return key;
    if (!parts.decoder.HasPending() || parts.inputEnded) return std::nullopt;
    if (!parts.RestOfKeyArrives()) {
      parts.keyEndedEarly = CoarseNow();
      return parts.decoder.Next(true);
    }
    parts.TakeInput();
  }
}

// The input has run out, hung up, or cannot be read.
bool ConsoleBackend::InputEnded() const {
  return parts_->inputEnded;
}

void ConsoleBackend::AwaitKey() {
  if (!parts_->decoder.HasPending() && !parts_->inputEnded) {
    terminal::WaitReadable(parts_->streams.input, -1, SignalWakeHandle());
  }
}

void ConsoleBackend::DiscardTypedKeys() {
  terminal::DiscardInput(parts_->streams.input);
  parts_->decoder.Discard();
}

// Waits up to the escape wait for more input. A signal does not cut the wait short: a
// termination ends the program, anything else is noted and the wait goes on.
bool ConsoleBackend::Parts::RestOfKeyArrives() const {
  const std::chrono::nanoseconds deadline = CoarseNow() + escapeWait;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CoarseNow());
    if (left.count() < 0) return false;
    switch (
        terminal::WaitReadable(streams.input, static_cast<int>(left.count()), SignalWakeHandle())) {
      case terminal::Wait::kReadable:
        return true;
      case terminal::Wait::kTimedOut:
        return false;
      case terminal::Wait::kInterrupted:
        ServicePendingSignals();
    }
  }
}

void ConsoleBackend::Parts::TakeInput() {
  const terminal::ReadResult read = terminal::Read(streams.input, 256);
  inputEnded = read.ended;
  const bool late = CoarseNow() - keyEndedEarly > kTailWindow;
  decoder.Feed(read.bytes, late ? KeyDecoder::Arrival::kLate : KeyDecoder::Arrival::kPrompt);
}

}  // namespace fdbutil
