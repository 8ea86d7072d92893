#pragma once
// A terminal grid for the tests, which plays back the painter's output cell by cell.

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace fdbutil {

// One cell as a terminal shows it. Colours are kept as the SGR numbers that set them
// (30-37 and 90-97 foreground, 40-47 background, 39 and 49 the terminal's defaults).
struct TerminalCell {
  char32_t glyph = U' ';
  int foreground = 39;
  int background = 49;
  bool blink = false;
  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// An xterm-like terminal grid that plays back the output the console writes: UTF-8 glyphs,
// CR, LF, cursor moves, erase, SGR colours and cursor visibility. It has auto-wrap with the
// pending wrap of the last column, and erasing fills cells in the current colours.
// Anything it cannot tell apart from a mistake (an unknown sequence, a move outside the grid,
// malformed UTF-8) is recorded in Errors() instead of being guessed at.
class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);

  // Bytes may arrive in pieces; an unfinished sequence waits for the next call.
  void Play(std::string_view bytes);

  // Rows and columns count from 1.
  const TerminalCell& At(int row, int column) const;
  std::u32string RowGlyphs(int row) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  bool CursorVisible() const { return cursorVisible_; }

  // Counters for assertions about how much was sent.
  int GlyphsWritten() const { return glyphsWritten_; }
  int CursorMoves() const { return cursorMoves_; }
  int SgrCount() const { return sgrCount_; }
  int Erases() const { return erases_; }
  int Scrolls() const { return scrolls_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  void ResetCounters();

 private:
  // Each returns the bytes it used from the front of `bytes`, or 0 when they are unfinished.
  std::size_t ConsumeEscape(std::string_view bytes);
  std::size_t ConsumeGlyph(std::string_view bytes);
  void ControlSequence(std::string_view parameters, char final);
  void SelectGraphicRendition(std::string_view parameters);
  void MoveCursor(std::string_view parameters);
  std::size_t CellIndex(int row, int column) const;
  void PutGlyph(char32_t glyph);
  void LineFeed();
  void Error(std::string message);

  int rows_;
  int columns_;
  std::vector<TerminalCell> cells_;
  TerminalCell pen_;  // the colours of the next glyph; its glyph is unused
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool pendingWrap_ = false;
  bool cursorVisible_ = true;
  std::string unfinished_;
  int glyphsWritten_ = 0;
  int cursorMoves_ = 0;
  int sgrCount_ = 0;
  int erases_ = 0;
  int scrolls_ = 0;
  std::vector<std::string> errors_;
};

// How a model cell should look on the terminal: its code page 437 glyph in the ANSI colours
// that stand for its PC colours.
TerminalCell ExpectedTerminalCell(const Cell& cell);

// Every cell in the overlap of terminal and screen that does not look as the screen says,
// described for a test message; empty when the terminal shows the screen.
std::vector<std::string> DifferencesFromScreen(const VirtualTerminal& terminal,
                                               const Screen& screen);

}  // namespace fdbutil
