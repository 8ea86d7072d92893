/*
 * Finds the cells that a terminal must be sent, by comparing the screen with a copy of the cells
 * reported before. Changes cuts the screen to the terminal's size, decides whether a full repaint
 * is due, and then gathers runs row by row. The copy is updated along the way, so a caller that
 * drops the returned runs leaves it out of step with the terminal.
 */
#include "console/screen_diff.h"

#include <algorithm>

namespace fdbutil {
namespace {

bool Empty(TerminalSize size) {
  return size.rows <= 0 || size.columns <= 0;
}

}  // namespace

TerminalSize VisiblePart(TerminalSize size) {
  return {std::clamp(size.rows, 0, Screen::kRows), std::clamp(size.columns, 0, Screen::kColumns)};
}

std::optional<CursorCell> CursorCellOf(const Screen& screen, TerminalSize size) {
  const TerminalSize visible = VisiblePart(size);
  if (Empty(visible)) return std::nullopt;
  // After a full row the screen's cursor column is 81, which becomes 80 here, or less on a
  // narrower terminal.
  return CursorCell{std::min(screen.CursorRow(), visible.rows),
                    std::min(screen.CursorColumn(), visible.columns)};
}

ScreenChanges ScreenDiff::Changes(const Screen& screen, TerminalSize size) {
  const TerminalSize visible = VisiblePart(size);
  ScreenChanges changes;
  if (Empty(visible)) {
    // Makes the next call that finds room repaint everything, even at the old size.
    valid_ = false;
    return changes;
  }
  changes.repaint = NeedsRepaint(screen, size);
  if (changes.repaint) {
    valid_ = true;
    paintedClearAttribute_ = screen.ClearAttribute();
    paintedSize_ = size;
  }
  for (int row = 1; row <= visible.rows; ++row) {
    AddRunsOfRow(screen, row, visible.columns, changes.repaint, changes.runs);
  }
  return changes;
}

bool ScreenDiff::NeedsRepaint(const Screen& screen, TerminalSize size) const {
  if (!valid_ || size.rows != paintedSize_.rows || size.columns != paintedSize_.columns) {
    return true;
  }
  // The clear attribute shows only around the screen, so its change matters only on a larger
  // terminal.
  const bool largerThanScreen = size.rows > Screen::kRows || size.columns > Screen::kColumns;
  return largerThanScreen && screen.ClearAttribute() != paintedClearAttribute_;
}

// With `every`, the whole row is one run.
void ScreenDiff::AddRunsOfRow(const Screen& screen, int row, int columns, bool every,
                              std::vector<CellRun>& runs) {
  auto& painted = painted_[row - 1];
  bool inRun = false;
  for (int column = 1; column <= columns; ++column) {
    const Cell& cell = screen.At(row, column);
    Cell& shown = painted[column - 1];
    if (!every && cell == shown) {
      inRun = false;
      continue;
    }
    // An unchanged cell ends a run: changes in columns 3, 4 and 7 give a run of two cells at 3 and
    // one of a single cell at 7.
    if (!inRun) runs.push_back(CellRun{row, column, {}});
    inRun = true;
    runs.back().cells.push_back(cell);
    shown = cell;
  }
}

}  // namespace fdbutil
