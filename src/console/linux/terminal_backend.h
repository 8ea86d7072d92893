#pragma once
// The console backend on a terminal: the screen painted as bytes, the keys decoded from bytes.

#include <chrono>
#include <optional>
#include <string_view>

#include "console/console_streams.h"
#include "console/direct_output.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/terminal_painter.h"
#include "console/terminal_setup.h"

namespace fdbutil {

// Paints the screen model on a terminal with control sequences and decodes the bytes that
// the terminal sends into PC key texts, waiting up to the escape wait for the rest of a key.
// The painting members are called only while the console paints the terminal, the key
// members only while standard input is the terminal. Every write is a safe point, and so is
// every wait (os/signals.h).
class TerminalBackend {
 public:
  TerminalBackend(const ConsoleStreams& streams, const TerminalSetup& setup);

  // Brings the terminal up to the screen, sending only what changed since the last paint.
  void Paint(const Screen& screen);
  // The next paint repaints everything (after a resize, or when the terminal came back).
  void Invalidate() { painter_.Invalidate(); }
  // Starts direct output (console/direct_output.h) at the screen's cursor, on the terminal at
  // its size now; the screen is the one painted last.
  void StartDirectOutput(const Screen& screen);
  // Writes the bytes as direct output: each character in the colours of the cell that it
  // reaches. A terminal without room for a cell gets the bytes as they are.
  void WriteDirect(const Screen& screen, std::string_view bytes);
  // Shows the cursor: where the screen has it, or where direct output left it.
  void ShowCursor(const Screen& screen, bool afterDirectOutput);

  // The next key, dropped ones included, or nothing while none is complete.
  std::optional<DecodedKey> NextKey();
  // No key will come any more: the input has run out, hung up, or cannot be read.
  bool InputEnded() const { return inputEnded_; }
  // Sleeps until input may have arrived, or a signal is noted; at once while a key is held.
  void AwaitKey();
  // Throws away every key typed but not read yet.
  void DiscardTypedKeys();

 private:
  bool RestOfKeyArrives();
  void TakeInput();

  ConsoleStreams streams_;
  std::chrono::milliseconds escapeWait_;
  TerminalPainter painter_;
  std::optional<DirectOutput> direct_;
  KeyDecoder decoder_;
  bool inputEnded_ = false;
  // When a quiet pause last ended a key early; the rest of it may come until the tail window
  // has passed.
  std::chrono::nanoseconds keyEndedEarly_{};
};

}  // namespace fdbutil
