#include "console/cell_painter.h"

#include <cstddef>

#include "console/cp437.h"

namespace fdbutil {
namespace {

std::size_t CellCount(int rows, int columns) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

// The window in the clearing colour, with the runs written into it.
CellBlock WholeWindow(const Screen& screen, TerminalSize size, const std::vector<CellRun>& runs) {
  CellBlock block{1, 1, size.rows, size.columns, {}};
  block.cells.assign(CellCount(size.rows, size.columns),
                     ConsoleCellOf({' ', screen.ClearAttribute()}));
  for (const CellRun& run : runs) {
    std::size_t at =
        CellCount(run.row - 1, size.columns) + static_cast<std::size_t>(run.column - 1);
    for (const Cell& cell : run.cells) block.cells[at++] = ConsoleCellOf(cell);
  }
  return block;
}

// One block of the row of `first`, from its start to the end of `last`; what lies between the
// runs is unchanged, and is written as the screen holds it.
CellBlock RowBlock(const Screen& screen, const CellRun& first, const CellRun& last) {
  const int end = last.column + static_cast<int>(last.cells.size());
  CellBlock block{first.row, first.column, 1, end - first.column, {}};
  block.cells.reserve(static_cast<std::size_t>(block.columns));
  for (int column = first.column; column < end; ++column) {
    block.cells.push_back(ConsoleCellOf(screen.At(first.row, column)));
  }
  return block;
}

}  // namespace

ConsoleCell ConsoleCellOf(Cell cell) {
  return {static_cast<char16_t>(kCp437ToUnicode[cell.code]), cell.attribute};
}

CellBlock CellBlockOf(const CellRun& run) {
  CellBlock block{run.row, run.column, 1, static_cast<int>(run.cells.size()), {}};
  block.cells.reserve(run.cells.size());
  for (const Cell& cell : run.cells) block.cells.push_back(ConsoleCellOf(cell));
  return block;
}

CellFrame CellPainter::Paint(const Screen& screen, TerminalSize size) {
  const ScreenChanges changes = diff_.Changes(screen, size);
  CellFrame frame{changes.repaint, {}};
  if (changes.repaint) {
    frame.blocks.push_back(WholeWindow(screen, size, changes.runs));
    return frame;
  }
  for (auto first = changes.runs.begin(); first != changes.runs.end();) {
    auto last = first;
    while (last + 1 != changes.runs.end() && (last + 1)->row == first->row) ++last;
    frame.blocks.push_back(RowBlock(screen, *first, *last));
    first = last + 1;
  }
  return frame;
}

}  // namespace fdbutil
