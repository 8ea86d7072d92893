#include "console/screen.h"

#include <algorithm>

namespace fdbutil {

bool Screen::SetColours(int foreground, std::optional<int> background) {
  constexpr int kMaxForeground = 31;
  constexpr int kMaxBackground = 15;
  constexpr int kBlinkingForegrounds = 16;  // foreground 16-31 is 0-15 blinking
  constexpr int kBlinkBit = 0x80;
  constexpr int kBackgroundBits = 0x70;
  if (foreground < 0 || foreground > kMaxForeground) return false;
  if (background && (*background < 0 || *background > kMaxBackground)) return false;
  // Background 8-15 has no colour of its own: the attribute holds only three bits of it.
  const int backgroundBits =
      background ? ((*background & 0x07) << 4) : (attribute_ & kBackgroundBits);
  const int blinkBit = foreground >= kBlinkingForegrounds ? kBlinkBit : 0;
  attribute_ = static_cast<std::uint8_t>(blinkBit | backgroundBits | (foreground & 0x0F));
  return true;
}

bool Screen::MoveCursor(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return false;
  cursorRow_ = row;
  cursorColumn_ = column;
  return true;
}

void Screen::ClearScreen() {
  for (auto& row : cells_) row.fill(Cell{' ', attribute_});
  cursorRow_ = 1;
  cursorColumn_ = 1;
  clearAttribute_ = attribute_;
}

void Screen::PrintText(std::string_view text, bool lineEnd, std::string* stream) {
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
}

// A text that needs no wrap goes in as one piece.
void Screen::PutInRow(std::string_view text, std::string* stream) {
  Cell* cell = cells_[cursorRow_ - 1].data() + (cursorColumn_ - 1);
  const std::uint8_t attribute = attribute_;  // a local, so that the stores cannot alias it
  for (const char character : text) *cell++ = Cell{static_cast<std::uint8_t>(character), attribute};
  cursorColumn_ += static_cast<int>(text.size());
  if (stream) stream->append(text);
}

void Screen::Put(std::uint8_t code) {
  cells_[cursorRow_ - 1][cursorColumn_ - 1] = Cell{code, attribute_};
  ++cursorColumn_;
}

}  // namespace fdbutil
