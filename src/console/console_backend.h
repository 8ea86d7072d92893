#pragma once
// The console backend: the screen painted on the system's display, the keys taken from it.
// Each system's folder defines its members and what it keeps: console/linux/ on a terminal's
// bytes, console/windows/ on the console's cells and key events; the build compiles the
// target system's. The console calls the members directly.

#include <memory>
#include <optional>
#include <string_view>

#include "console/console_streams.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/terminal_setup.h"

namespace fdbutil {

// Paints the screen model on the display that standard output shows and turns what the
// display sends into PC key texts. The painting members are called only while the console
// paints the display, the key members only while standard input is the display. Every write
// is a safe point, and so is every wait (os/signals.h).
class ConsoleBackend {
 public:
  ConsoleBackend(const ConsoleStreams& streams, const TerminalSetup& setup);
  ~ConsoleBackend();
  ConsoleBackend(const ConsoleBackend&) = delete;
  ConsoleBackend& operator=(const ConsoleBackend&) = delete;

  // Brings the display up to the screen, sending only what changed since the last paint.
  void Paint(const Screen& screen);
  // The next paint repaints everything (after a resize, or when the terminal came back).
  void Invalidate();
  // Starts direct output (console/direct_output.h) at the screen's cursor, on the display at
  // its size now; the screen is the one painted last.
  void StartDirectOutput(const Screen& screen);
  // Writes the bytes as direct output: each character into the cell that it reaches, in the
  // colours of that cell.
  void WriteDirect(const Screen& screen, std::string_view bytes);
  // Shows the cursor: where the screen has it, or where direct output left it.
  void ShowCursor(const Screen& screen, bool afterDirectOutput);

  // The next key, dropped ones included, or nothing while none is complete.
  std::optional<DecodedKey> NextKey();
  // No key will come any more: the input has ended, or cannot be read.
  bool InputEnded() const;
  // Sleeps until input may have arrived, or a signal is noted; at once while a key is held.
  void AwaitKey();
  // Throws away every key typed but not read yet.
  void DiscardTypedKeys();

 private:
  // What the system's backend keeps between calls, defined with its members.
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace fdbutil
