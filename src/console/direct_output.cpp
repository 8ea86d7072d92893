#include "console/direct_output.h"

#include <algorithm>

namespace fdbutil {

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
  return screen.At(std::min(row + scrolled_, Screen::kRows), column).attribute;
}

void DirectOutput::LineFeed(const Screen& screen, std::vector<DirectStep>& steps) {
  pendingWrap_ = false;
  if (row_ < display_.rows) {
    ++row_;
    return;
  }
  steps.push_back({DirectStep::Kind::kScroll, row_, 1, Cell{}});
  ++scrolled_;
  for (int column = 1; column <= display_.columns; ++column) {
    steps.push_back(
        {DirectStep::Kind::kCell, row_, column, Cell{' ', AttributeAt(screen, row_, column)}});
  }
}

void DirectOutput::Put(const Screen& screen, std::uint8_t code, std::vector<DirectStep>& steps) {
  if (pendingWrap_) {
    column_ = 1;
    LineFeed(screen, steps);
  }
  steps.push_back(
      {DirectStep::Kind::kCell, row_, column_, Cell{code, AttributeAt(screen, row_, column_)}});
  if (column_ < display_.columns) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
}

}  // namespace fdbutil
