#pragma once
// The screen model turned into console cells: the rectangles of cells that changed.

#include <array>
#include <optional>
#include <vector>

#include "console/screen.h"
#include "os/console_records.h"
#include "os/terminal.h"

namespace fdbutil {

// The console's cell of a screen cell: the code page 437 glyph as its Unicode character, the
// attribute as it is (the console's attribute bits are the PC's; bit 7 gives a bright
// background, as on the text screen, where the PC's blink is off).
ConsoleCell ConsoleCellOf(Cell cell);

// A rectangle of cells to write, its top-left cell at `row`, `column` of the console's
// window (counted from 1), its cells row by row.
struct CellBlock {
  int row = 1;
  int column = 1;
  int rows = 0;
  int columns = 0;
  std::vector<ConsoleCell> cells;
  friend bool operator==(const CellBlock&, const CellBlock&) = default;
};

// One paint: the blocks to write, and whether it repaints the whole window.
struct CellFrame {
  bool repaint = false;
  std::vector<CellBlock> blocks;
};

// Where the console's cursor goes for the screen's cursor (column 81 as column 80), in a
// window of `size`; nothing when the window has no room.
struct CursorCell {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorCell&, const CursorCell&) = default;
};
std::optional<CursorCell> CursorCellOf(const Screen& screen, TerminalSize size);

// Turns the screen model into the console's cells. It remembers what it last painted, so
// that each Paint gives only the cells that changed, one block per row from its first changed
// cell to its last. Pure: it never touches the console.
class CellPainter {
 public:
  // The blocks that bring a console window of `size` to `screen`, drawn at the top-left,
  // clipped to the window. The first call, a call after Invalidate or at another size, and in
  // a window larger than 80x25 a call after the screen was cleared in other colours, repaint
  // the whole window in one block: around the screen it shows blanks in the clearing colour.
  CellFrame Paint(const Screen& screen, TerminalSize size);
  // The next Paint repaints in full.
  void Invalidate() { valid_ = false; }

 private:
  using Cells = std::array<std::array<Cell, Screen::kColumns>, Screen::kRows>;

  bool NeedsFullRepaint(const Screen& screen, TerminalSize size) const;
  CellBlock WholeWindow(const Screen& screen, TerminalSize size);
  std::optional<CellBlock> ChangedPartOfRow(const Screen& screen, int row, int columns);

  Cells painted_{};
  bool valid_ = false;
  std::uint8_t paintedClearAttribute_ = 0;
  TerminalSize paintedSize_{};
};

}  // namespace fdbutil
