#pragma once
// The screen model on a display: the part of it that the display has room for, where the
// cursor stands, and what changed since the last paint, as runs of cells.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/screen.h"
#include "os/terminal.h"

namespace fdbutil {

// The part of the screen that a display of `size` has room for: the screen stands at its
// top-left and is clipped to it.
TerminalSize VisiblePart(TerminalSize size);

// Where the display's cursor goes for the screen's cursor (column 81 as column 80) on a
// display of `size`; nothing when the display has no room.
struct CursorCell {
  int row = 1;
  int column = 1;
  friend bool operator==(const CursorCell&, const CursorCell&) = default;
};
std::optional<CursorCell> CursorCellOf(const Screen& screen, TerminalSize size);

// Cells side by side in one row of the display, the first of them at `row`, `column`
// (counted from 1).
struct CellRun {
  int row = 1;
  int column = 1;
  std::vector<Cell> cells;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// What one paint writes. With `repaint` the display is first cleared whole in the screen's
// clearing colour, and the runs hold every cell of the screen that it has room for; otherwise
// they hold the cells that differ from what it shows. Each run is as long as it can be, and
// they come row by row, left to right.
struct ScreenChanges {
  bool repaint = false;
  std::vector<CellRun> runs;
};

// The one diff of the screen, which every display's painter writes out in its own way. It
// remembers what it last gave, so that each call gives only the cells that changed, however
// the screen got there. Pure: it knows nothing of terminals or consoles.
class ScreenDiff {
 public:
  // The changes that bring a display of `size` to `screen`. The first call, a call after
  // Invalidate or at another size, and on a display larger than 80x25 a call after the
  // screen was cleared in other colours, repaint: around the screen the display shows the
  // clearing colour. A display without room gets nothing, and the next call repaints.
  ScreenChanges Changes(const Screen& screen, TerminalSize size);
  // The next call repaints (after a resize, or when the display came back).
  void Invalidate() { valid_ = false; }

 private:
  bool NeedsRepaint(const Screen& screen, TerminalSize size) const;
  void AddRunsOfRow(const Screen& screen, int row, int columns, bool every,
                    std::vector<CellRun>& runs);

  // What the display shows, as far as this diff knows; meaningful only while `valid_`.
  std::array<std::array<Cell, Screen::kColumns>, Screen::kRows> painted_{};
  bool valid_ = false;
  // The colour that a larger display shows around the screen.
  std::uint8_t paintedClearAttribute_ = 0;
  TerminalSize paintedSize_{};
};

}  // namespace fdbutil
