#pragma once
// The screen model turned into console cells: the rectangles of cells that changed.

#include <vector>

#include "console/screen.h"
#include "console/screen_diff.h"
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

// The block of one row that a run fills.
CellBlock CellBlockOf(const CellRun& run);

// One paint: the blocks to write, and whether it repaints the whole window.
struct CellFrame {
  bool repaint = false;
  std::vector<CellBlock> blocks;
};

// Turns the screen model into the console's cells: the runs of the screen's diff as
// rectangles. Pure: it never touches the console.
class CellPainter {
 public:
  // The blocks that bring a console window of `size` to `screen`, drawn at the top-left,
  // clipped to the window (console/screen_diff.h). A repaint is one block of the whole
  // window: around the screen it shows blanks in the clearing colour. Otherwise each row
  // that changed is one block, from its first changed cell to its last.
  CellFrame Paint(const Screen& screen, TerminalSize size);
  // The next Paint repaints in full.
  void Invalidate() { diff_.Invalidate(); }

 private:
  ScreenDiff diff_;
};

}  // namespace fdbutil
