#pragma once
// The 80x25 text screen as a pure model: cells, cursor, colours, the fit rule and scrolling.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fdbutil {

// One character cell: a code page 437 code and a PC text attribute byte
// (bits 0-3 foreground, bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The 80x25 text screen as a pure model: cells, cursor and current colours. It knows nothing
// of terminals; a painter turns it into output. Rows and columns count from 1.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kLastScrollRow = 24;  // rows 1-24 scroll; row 25 never does

  // Returns false, changing nothing, when a colour is out of range
  // (foreground 0-31, background 0-15).
  bool SetColours(int foreground, std::optional<int> background);
  void ClearScreen();
  // Returns false, changing nothing, when the row is not 1-25 or the column not 1-80.
  bool MoveCursor(int row, int column);
  // Prints with the fit rule and the wrap at column 81. When `stream` is given, the printed
  // bytes and a CR LF for every line end performed (asked for, fit rule or wrap) are appended
  // to it: that is what a redirected standard output receives.
  void PrintText(std::string_view text, bool lineEnd, std::string* stream = nullptr);
  // Cursor bookkeeping for a CR LF written past the model (the failure report and the
  // prompt): next row, column 1, never below row 24, no scrolling.
  void FollowDirectLineEnd();

  const Cell& At(int row, int column) const;
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }  // 81 means past the end of the row
  std::uint8_t Attribute() const { return attribute_; }
  // The attribute of the latest ClearScreen: a display larger than the screen shows it
  // around the screen.
  std::uint8_t ClearAttribute() const { return clearAttribute_; }

 private:
  void LineEnd(std::string* stream);
  void ScrollWindow();
  void PutInRow(std::string_view text, std::string* stream);
  void Put(std::uint8_t code);

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::uint8_t clearAttribute_ = 0x07;
};

}  // namespace fdbutil
