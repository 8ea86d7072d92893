#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace fdbutil {

void Screen::ClearScreen() {
  for (auto& row : cells_) row.fill(Cell{' ', attribute_});
  lastPut_.row = 0;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  clearAttribute_ = attribute_;
}

void Screen::PrintWithLineEnds(std::string_view text, bool lineEnd, std::string* stream) {
  // A text that starts in column 1 stays there however long; an empty text always fits.
  const int length = static_cast<int>(text.size());
  const bool fitsInRow = cursorColumn_ + length - 1 <= kColumns;
  if (cursorColumn_ > 1 && !fitsInRow) LineEnd(stream);
  if (cursorColumn_ + length - 1 <= kColumns) {
    PutInRow(text, stream);
  } else {
    for (const char character : text) {
      if (cursorColumn_ > kColumns) LineEnd(stream);
      Put(static_cast<std::uint8_t>(character));
      if (stream) stream->push_back(character);
    }
  }
  if (lineEnd) LineEnd(stream);
}

void Screen::FollowDirectLineEnd() {
  cursorRow_ = std::min(cursorRow_ + 1, kLastScrollRow);
  cursorColumn_ = 1;
}

const Cell& Screen::At(int row, int column) const {
  return cells_.at(row - 1).at(column - 1);
}

std::string Screen::RowCodes(int row) const {
  std::string codes;
  for (const Cell& cell : cells_.at(row - 1)) codes.push_back(static_cast<char>(cell.code));
  return codes;
}

void Screen::LineEnd(std::string* stream) {
  if (stream) stream->append("\r\n");
  cursorColumn_ = 1;
  // Row 25 lies below the scrolling window: its line end lands on row 24 like row 24's own.
  if (cursorRow_ >= kLastScrollRow) {
    cursorRow_ = kLastScrollRow;
    ScrollWindow();
  } else {
    ++cursorRow_;
  }
}

void Screen::ScrollWindow() {
  for (int row = 0; row + 1 < kLastScrollRow; ++row) cells_[row] = cells_[row + 1];
  cells_[kLastScrollRow - 1].fill(Cell{' ', attribute_});
  lastPut_.row = 0;
}

// A text that needs no wrap goes in as one piece, and not at all when the cells hold it
// already: the progress bar is printed for every block of a pass.
void Screen::PutInRow(std::string_view text, std::string* stream) {
  if (!RepeatsLastPut(text)) StoreInRow(text);
  cursorColumn_ += static_cast<int>(text.size());
  if (stream) stream->append(text);
}

void Screen::StoreInRow(std::string_view text) {
  Cell* cell = cells_[cursorRow_ - 1].data() + (cursorColumn_ - 1);
  const std::uint8_t attribute = attribute_;  // a local, so that the stores cannot alias it
  for (const char character : text) *cell++ = Cell{static_cast<std::uint8_t>(character), attribute};
  lastPut_.row = cursorRow_;
  lastPut_.column = cursorColumn_;
  lastPut_.attribute = attribute;
  lastPut_.length = text.size();
  std::copy(text.begin(), text.end(), lastPut_.codes.begin());
}

bool Screen::RepeatsLastPut(std::string_view text) const {
  return lastPut_.row == cursorRow_ && lastPut_.column == cursorColumn_ &&
         lastPut_.attribute == attribute_ && lastPut_.length == text.size() &&
         std::memcmp(lastPut_.codes.data(), text.data(), text.size()) == 0;
}

void Screen::Put(std::uint8_t code) {
  cells_[cursorRow_ - 1][cursorColumn_ - 1] = Cell{code, attribute_};
  lastPut_.row = 0;
  ++cursorColumn_;
}

}  // namespace fdbutil
