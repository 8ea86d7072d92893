#pragma once
// The console backend on a console of cells: the screen painted as cells, the keys taken from
// the console's key events.

#include <deque>
#include <optional>
#include <string_view>

#include "console/cell_painter.h"
#include "console/console_streams.h"
#include "console/direct_output.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/terminal_setup.h"
#include "os/windows/console_cells.h"

namespace fdbutil {

// Paints the screen model into the console's window cell by cell and turns the console's key
// events into PC key texts. The console's buffer keeps the size it has: the screen is painted
// at the top-left of the window, as far as it fits. The painting members are called only
// while the console paints the screen, the key members only while standard input is the
// console. Every wait is a safe point (os/signals.h).
class WindowsConsoleBackend {
 public:
  WindowsConsoleBackend(const ConsoleStreams& streams, const TerminalSetup& setup);

  // Brings the window up to the screen, writing only the cells that changed since the last
  // paint.
  void Paint(const Screen& screen);
  // The next paint repaints everything (after a resize).
  void Invalidate() { painter_.Invalidate(); }
  // Starts direct output (console/direct_output.h) at the screen's cursor, in the window at
  // its size now; the screen is the one painted last.
  void StartDirectOutput(const Screen& screen);
  // Writes the bytes as direct output: each character into the cell that it reaches, in the
  // colours of that cell, and the window's rows scrolled up at its last row.
  void WriteDirect(const Screen& screen, std::string_view bytes);
  // Shows the cursor: where the screen has it, or where direct output left it.
  void ShowCursor(const Screen& screen, bool afterDirectOutput);

  // The next key, dropped ones included, or nothing while none has come.
  std::optional<DecodedKey> NextKey();
  // No key will come any more: the console's input cannot be read.
  bool InputEnded() const { return inputEnded_; }
  // Sleeps until input may have arrived, a signal is noted or a quiet second has passed; at
  // once while a key is held.
  void AwaitKey();
  // Throws away every key typed but not read yet.
  void DiscardTypedKeys();

 private:
  void PlaceCursor(const Screen& screen);
  void TakeInput();
  bool TakeEvents(const console_cells::Events& events);
  void TakeKey(const ConsoleKeyEvent& event);

  ConsoleStreams streams_;
  CellPainter painter_;
  std::optional<DirectOutput> direct_;
  // Where the window stood in the buffer at the last paint: a window scrolled elsewhere shows
  // other cells.
  int paintedTop_ = 0;
  int paintedLeft_ = 0;
  std::deque<DecodedKey> keys_;
  bool inputEnded_ = false;
};

}  // namespace fdbutil
