/*
 * Compares the screen model with painted_, the copy of the cells given out before, and returns the
 * differences as blocks. Paint chooses between WholeWindow and one ChangedPartOfRow per visible
 * row; both store in painted_ the screen cells they emit, so the next comparison assumes that the
 * caller has written the frame. Cells outside the window go stale in painted_, but a change of
 * size forces a full repaint before they are compared again.
 */
#include "console/cell_painter.h"

#include <algorithm>

#include "console/cp437.h"

namespace fdbutil {
namespace {

// The part of the screen model that the window has room for.
TerminalSize Visible(TerminalSize size) {
  // A 30x100 window gives 25x80, and a negative size becomes 0, which Empty then catches.
  return {std::clamp(size.rows, 0, Screen::kRows), std::clamp(size.columns, 0, Screen::kColumns)};
}

bool Empty(TerminalSize size) {
  return size.rows <= 0 || size.columns <= 0;
}

}  // namespace

ConsoleCell ConsoleCellOf(Cell cell) {
  return {static_cast<char16_t>(kCp437ToUnicode[cell.code]), cell.attribute};
}

std::optional<CursorCell> CursorCellOf(const Screen& screen, TerminalSize size) {
  const TerminalSize visible = Visible(size);
  if (Empty(visible)) return std::nullopt;
  return CursorCell{std::min(screen.CursorRow(), visible.rows),
                    std::min(screen.CursorColumn(), visible.columns)};
}

CellFrame CellPainter::Paint(const Screen& screen, TerminalSize size) {
  CellFrame frame;
  if (Empty(Visible(size))) {
    // Without this, a window that shrinks to nothing and returns at its old size would get only
    // the differences.
    valid_ = false;
    return frame;
  }
  if (NeedsFullRepaint(screen, size)) {
    frame.repaint = true;
    frame.blocks.push_back(WholeWindow(screen, size));
    return frame;
  }
  const TerminalSize visible = Visible(size);
  for (int row = 1; row <= visible.rows; ++row) {
    if (std::optional<CellBlock> block = ChangedPartOfRow(screen, row, visible.columns)) {
      frame.blocks.push_back(std::move(*block));
    }
  }
  return frame;
}

bool CellPainter::NeedsFullRepaint(const Screen& screen, TerminalSize size) const {
  if (!valid_ || size.rows != paintedSize_.rows || size.columns != paintedSize_.columns) {
    return true;
  }
  // The clearing colour shows by itself only outside the 25x80 screen; in a smaller window the
  // cell comparison finds every visible change.
  const bool largerThanScreen = size.rows > Screen::kRows || size.columns > Screen::kColumns;
  return largerThanScreen && screen.ClearAttribute() != paintedClearAttribute_;
}

CellBlock CellPainter::WholeWindow(const Screen& screen, TerminalSize size) {
  const ConsoleCell around = ConsoleCellOf({' ', screen.ClearAttribute()});
  CellBlock block{1, 1, size.rows, size.columns, {}};
  block.cells.reserve(static_cast<std::size_t>(size.rows) * static_cast<std::size_t>(size.columns));
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      if (row > Screen::kRows || column > Screen::kColumns) {
        block.cells.push_back(around);
        continue;
      }
      const Cell& cell = screen.At(row, column);
      painted_[row - 1][column - 1] = cell;
      block.cells.push_back(ConsoleCellOf(cell));
    }
  }
  valid_ = true;
  paintedClearAttribute_ = screen.ClearAttribute();
  paintedSize_ = size;
  return block;
}

std::optional<CellBlock> CellPainter::ChangedPartOfRow(const Screen& screen, int row, int columns) {
  auto& painted = painted_[row - 1];
  int first = 0;
  int last = 0;
  for (int column = 1; column <= columns; ++column) {
    if (screen.At(row, column) == painted[column - 1]) continue;
    if (first == 0) first = column;
    last = column;
  }
  if (first == 0) return std::nullopt;
  // Changes in columns 5 and 9 give one block at column 5, 5 wide, that carries the unchanged
  // cells 6 to 8 too.
  CellBlock block{row, first, 1, last - first + 1, {}};
  for (int column = first; column <= last; ++column) {
    const Cell& cell = screen.At(row, column);
    painted[column - 1] = cell;
    block.cells.push_back(ConsoleCellOf(cell));
  }
  return block;
}

}  // namespace fdbutil
