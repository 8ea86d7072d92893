/*
 * Plays short hand-written byte strings on small terminals and checks the cells, cursor, counters
 * and errors that result. Each test builds its own terminal, so no state passes between them, and
 * the grids are kept tiny so that wraps and scrolls come after a few glyphs.
 */
#include "support/virtual_terminal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fdbutil {
namespace {

// Comparing with an empty list, rather than asking for emptiness, makes a failure print the
// errors.
const std::vector<std::string> kNoErrors;

TEST(VirtualTerminalTest, WritesGlyphsInThePenColoursAtTheCursor) {
  VirtualTerminal terminal(3, 10);
  // The glyphs land in columns 4 and 5, the second from three bytes, which leaves the cursor in
  // column 6.
  terminal.Play("\x1b[2;4H\x1b[0;97;44;5mA\xE2\x95\x94");
  EXPECT_EQ(terminal.At(2, 4), (TerminalCell{U'A', 97, 44, true}));
  EXPECT_EQ(terminal.At(2, 5).glyph, U'\u2554');
  EXPECT_EQ(terminal.CursorColumn(), 6);
  EXPECT_EQ(terminal.GlyphsWritten(), 2);
  EXPECT_EQ(terminal.Errors(), kNoErrors);
}

TEST(VirtualTerminalTest, TheLastColumnWaitsForTheNextGlyphToWrap) {
  VirtualTerminal terminal(2, 3);
  terminal.Play("\x1b[2;3HZ");
  EXPECT_EQ(terminal.Scrolls(), 0);
  EXPECT_EQ(terminal.CursorColumn(), 3);
  // Had the wrap stayed pending after Z, the x would have scrolled the grid.
  terminal.Play("\x1b[1;1Hx");
  EXPECT_EQ(terminal.Scrolls(), 0) << "a move cancels the pending wrap";
  // Z fills the last cell again, and y then wraps on the bottom row: the row with Z moves up, the
  // x is lost and y starts the new row.
  terminal.Play("\x1b[2;3HZy");
  EXPECT_EQ(terminal.Scrolls(), 1);
  EXPECT_EQ(terminal.RowGlyphs(1), U"  Z");
  EXPECT_EQ(terminal.RowGlyphs(2), U"y  ");
}

TEST(VirtualTerminalTest, EraseFillsInTheCurrentColours) {
  VirtualTerminal terminal(2, 2);
  // The letters are written in default colours first, so the check also shows that the erase
  // replaced them.
  terminal.Play("ab\x1b[0;37;41m\x1b[H\x1b[2J");
  EXPECT_EQ(terminal.At(1, 1), (TerminalCell{U' ', 37, 41, false}));
  EXPECT_EQ(terminal.At(2, 2), (TerminalCell{U' ', 37, 41, false}));
  EXPECT_EQ(terminal.Erases(), 1);
}

TEST(VirtualTerminalTest, SequencesMayArriveInPieces) {
  VirtualTerminal terminal(3, 10);
  // The cuts fall after the escape, inside the parameters and twice inside the glyph, so each kind
  // of unfinished input has to wait.
  for (const char* piece : {"\x1b", "[3;", "2H\xE2", "\x96", "\x91"}) terminal.Play(piece);
  EXPECT_EQ(terminal.At(3, 2).glyph, U'\u2591');
  EXPECT_EQ(terminal.Errors(), kNoErrors);
}

TEST(VirtualTerminalTest, CarriageReturnAndLineFeedMoveTheCursor) {
  VirtualTerminal terminal(2, 5);
  // The second line feed comes on the bottom row, so it scrolls "ab" away and "cd" takes its
  // place.
  terminal.Play("ab\r\ncd\r\n");
  EXPECT_EQ(terminal.RowGlyphs(1), U"cd   ");
  EXPECT_EQ(terminal.Scrolls(), 1);
  EXPECT_EQ(terminal.CursorRow(), 2);
  EXPECT_EQ(terminal.CursorColumn(), 1);
}

TEST(VirtualTerminalTest, TracksCursorVisibility) {
  VirtualTerminal terminal(1, 1);
  terminal.Play("\x1b[?25l");
  EXPECT_FALSE(terminal.CursorVisible());
  terminal.Play("\x1b[?25h");
  EXPECT_TRUE(terminal.CursorVisible());
}

TEST(VirtualTerminalTest, RecordsWhatItDoesNotUnderstand) {
  const std::vector<std::string> inputs = {
      "\x1b[5;1H",     // below the last row
      "\x1b[1;11H",    // past the last column
      "\x1b[0K",       // a sequence the console never sends
      "\x1b[38;5;1m",  // one of 256 colours
      "\x1b\x37",      // Esc 7, which saves the cursor
      "\x07",          // a control byte
      "\xFF",          // a byte that UTF-8 never has
      "\xE2\x41",      // a UTF-8 glyph cut short
  };
  for (const std::string& input : inputs) {
    // A fresh terminal for each input keeps one input's error from passing for another's.
    VirtualTerminal terminal(4, 10);
    terminal.Play(input);
    EXPECT_FALSE(terminal.Errors().empty()) << testing::PrintToString(input);
  }
}

TEST(VirtualTerminalTest, ATerminalWithoutCellsTakesNoGlyph) {
  VirtualTerminal terminal(0, 0);
  terminal.Play("x");
  EXPECT_EQ(terminal.Errors().size(), 1u);
}

// A cell outside the grid is no cell, also one just past the end of a row, which is not the
// first of the next.
TEST(VirtualTerminalTest, NoCellOutsideTheGrid) {
  VirtualTerminal terminal(3, 10);
  // X stands in the first cell of row 2, the one that row 1, column 11 would reach if only the
  // computed index were checked.
  terminal.Play("\x1b[2;1HX");
  const std::pair<int, int> outside[] = {{0, 1}, {1, 0}, {4, 1}, {1, 11}, {3, 11}};
  for (const auto& [row, column] : outside) {
    EXPECT_THROW(static_cast<void>(terminal.At(row, column)), std::out_of_range)
        << row << "," << column;
  }
  EXPECT_EQ(terminal.At(2, 1).glyph, U'X');
}

}  // namespace
}  // namespace fdbutil
