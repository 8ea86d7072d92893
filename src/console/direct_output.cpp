/*
 * Turns output bytes into paint steps by moving a cursor over a display of fixed size. Write
 * handles CR itself and hands other bytes to LineFeed or Put, which append to one step list
 * through AddCell. Cursor, pending wrap and scroll count carry over between calls, so one object
 * must take the whole output in order.
 */
#include "console/direct_output.h"

#include <algorithm>

namespace fdbutil {
namespace {

// Whether a cell at `row`, `column` stands just after the cells of the step.
bool Follows(const DirectStep& step, int row, int column) {
  return step.kind == DirectStep::Kind::kCells && step.run.row == row &&
         step.run.column + static_cast<int>(step.run.cells.size()) == column;
}

// A cell next to the last one written goes on its run.
void AddCell(int row, int column, Cell cell, std::vector<DirectStep>& steps) {
  // A scroll step at the end also starts a new run, so cells written after it stay after it.
  if (steps.empty() || !Follows(steps.back(), row, column)) {
    steps.push_back({DirectStep::Kind::kCells, CellRun{row, column, {}}});
  }
  steps.back().run.cells.push_back(cell);
}

}  // namespace

// The inner max keeps the upper bound at 1 or more, which std::clamp needs on an empty display.
DirectOutput::DirectOutput(const Screen& screen, TerminalSize display)
    : display_(display),
      row_(std::clamp(screen.CursorRow(), 1, std::max(display.rows, 1))),
      column_(std::clamp(screen.CursorColumn(), 1, std::max(display.columns, 1))) {}

std::vector<DirectStep> DirectOutput::Write(const Screen& screen, std::string_view bytes) {
  std::vector<DirectStep> steps;
  if (display_.rows <= 0 || display_.columns <= 0) return steps;
  for (const char byte : bytes) {
    if (byte == '\r') {
      column_ = 1;
      pendingWrap_ = false;
    } else if (byte == '\n') {
      LineFeed(screen, steps);
    } else {
      Put(screen, static_cast<std::uint8_t>(byte), steps);
    }
  }
  return steps;
}

// The display row shows the screen's row as far down as the screen reaches.
std::uint8_t DirectOutput::AttributeAt(const Screen& screen, int row, int column) const {
  if (column > Screen::kColumns) return screen.ClearAttribute();
  // After 2 scrolls, display row 24 would be screen row 26, so it takes the colours of row 25.
  return screen.At(std::min(row + scrolled_, Screen::kRows), column).attribute;
}

void DirectOutput::LineFeed(const Screen& screen, std::vector<DirectStep>& steps) {
  pendingWrap_ = false;
  if (row_ < display_.rows) {
    ++row_;
    return;
  }
  steps.push_back({DirectStep::Kind::kScroll, {}});
  // Counted before the blanks are added, because AttributeAt uses it to find their colours.
  ++scrolled_;
  for (int column = 1; column <= display_.columns; ++column) {
    AddCell(row_, column, Cell{' ', AttributeAt(screen, row_, column)}, steps);
  }
}

void DirectOutput::Put(const Screen& screen, std::uint8_t code, std::vector<DirectStep>& steps) {
  // With 80 columns, the 80th character leaves the cursor there; the 81st wraps first.
  if (pendingWrap_) {
    column_ = 1;
    LineFeed(screen, steps);
  }
  AddCell(row_, column_, Cell{code, AttributeAt(screen, row_, column_)}, steps);
  if (column_ < display_.columns) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
}

}  // namespace fdbutil
