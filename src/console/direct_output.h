#pragma once
// Text written past the program's screen as the system writes a program's plain output: the
// failure report and the prompt, into the cells of the display in the colours they show.

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/screen_diff.h"
#include "os/terminal.h"

namespace fdbutil {

// One step of direct output, in the order in which the display takes them: cells written
// side by side, or the display scrolled up by one row (steps that write its new last row
// follow).
struct DirectStep {
  enum class Kind { kCells, kScroll };
  Kind kind = Kind::kCells;
  // For kCells, the characters in the colours they are shown in, as long a run as the output
  // writes side by side; empty for kScroll.
  CellRun run;
  friend bool operator==(const DirectStep&, const DirectStep&) = default;
};

// The direct output on a display of a given size (a terminal, the console's window) that shows
// the screen at its top-left. It starts at the screen's cursor. Each character goes into the
// cell that it reaches and keeps the colours that the display shows there; CR goes to column
// 1, LF to the next row, and at the last column the next character wraps to the next row.
// On the display's last row LF scrolls the display up, and the new row is blank. A row that
// the screen does not hold (one scrolled in, or one below row 25 of a taller display) has
// the colours of the screen's last row, column by column; a column beyond the screen's has
// its clearing colour, as the painters show it. Pure: the display's own output is the
// backend's.
class DirectOutput {
 public:
  DirectOutput(const Screen& screen, TerminalSize display);

  // The steps that the bytes make on the display of `screen`, the screen that was painted
  // before the direct output began.
  std::vector<DirectStep> Write(const Screen& screen, std::string_view bytes);

  int Rows() const { return display_.rows; }
  int Columns() const { return display_.columns; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  std::uint8_t AttributeAt(const Screen& screen, int row, int column) const;
  void LineFeed(const Screen& screen, std::vector<DirectStep>& steps);
  void Put(const Screen& screen, std::uint8_t code, std::vector<DirectStep>& steps);

  TerminalSize display_;
  int row_;
  int column_;
  // A character went into the last column: the next one wraps first.
  bool pendingWrap_ = false;
  // How many rows the display has scrolled up since the screen was painted.
  int scrolled_ = 0;
};

}  // namespace fdbutil
