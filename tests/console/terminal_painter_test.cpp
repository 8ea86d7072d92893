/*
 * Checks the painter by replaying its bytes instead of only comparing strings. A test draws on a
 * Screen, the model of 25 rows by 80 columns, lets TerminalPainter turn it into escape sequences
 * and glyphs, and plays these on a VirtualTerminal, whose cells, counters and errors are then
 * compared with the model. The painter remembers what it last sent, so one painter goes with one
 * terminal, and the bytes of a paint must be played before the next paint is judged. Painting
 * leaves the cursor hidden; placing and showing it are separate static calls, tested on their own.
 */
#include "console/terminal_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "console/linux/character_set.h"
#include "support/test_name.h"
#include "support/virtual_terminal.h"

namespace fdbutil {
namespace {

constexpr TerminalSize kStandard{25, 80};
// Compared as a whole vector, so that a failing EXPECT_EQ prints the error texts themselves and
// not just a count.
const std::vector<std::string> kNoErrors;

// The terminal shows the screen (as far as it has room) and understood every byte.
testing::AssertionResult Shows(const VirtualTerminal& terminal, const Screen& screen) {
  const std::vector<std::string> differences = DifferencesFromScreen(terminal, screen);
  // Both conditions count: a terminal whose cells all match still fails if it met bytes it did not
  // understand, and the message then begins with "0 cells differ", followed by the errors.
  if (differences.empty() && terminal.Errors().empty()) return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << differences.size() << " cells differ";
  // Five differences are enough to see the pattern; a paint gone wrong could otherwise list up to
  // 2000 cells. The explicit template argument is needed because size() and the literal 5 have
  // different types.
  for (std::size_t i = 0; i < std::min<std::size_t>(differences.size(), 5); ++i) {
    failure << "\n  " << differences[i];
  }
  for (const std::string& error : terminal.Errors()) failure << "\n  error: " << error;
  return failure;
}

// The menu as it stands: white on blue, a few centred lines.
void DrawMenu(Screen& screen) {
  // ASSERT_TRUE returns from the function it stands in, so a helper that uses it must return void,
  // and a failure here leaves the helper but not the test that called it.
  ASSERT_TRUE(screen.SetColours(15, 1));
  // The colours are set first because clearing fills the screen with the current ones. They also
  // stay current afterwards, so text that a test prints later is white on blue unless it sets
  // others.
  screen.ClearScreen();
  // The title has 28 characters, and (80 - 28) / 2 = 26, so it covers columns 26 to 53.
  ASSERT_TRUE(screen.MoveCursor(2, 26));
  screen.PrintText("Velmarion File Database Util", true);
  ASSERT_TRUE(screen.MoveCursor(6, 24));
  screen.PrintText("< 1 >  Change Drive Letter Global", true);
}

// Every cell different from its neighbours and from a blank, in changing colours.
void FillWithPattern(Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    ASSERT_TRUE(screen.SetColours(row % 16, row % 8));
    ASSERT_TRUE(screen.MoveCursor(row, 1));
    std::string text;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      // The codes run from 33 ('!') to 33 + 89 = 122 ('z'), so no cell is a space or a control
      // code. Row 1 starts with '#', since (1 + 1) % 90 = 2, and each step right or down moves on
      // by one character.
      text.push_back(static_cast<char>('!' + (row + column) % 90));
    }
    // The 80 characters fill the row exactly from column 1. No line end is printed, as one after
    // row 25 would scroll the model and lose the first row.
    screen.PrintText(text, false);
  }
}

class TerminalPainterTest : public testing::Test {
 protected:
  // Paints and plays the bytes onto `terminal`, counting only what this paint sent.
  std::string PaintOnto(VirtualTerminal& terminal, TerminalSize size = kStandard) {
    std::string bytes = painter_.Paint(screen_, size);
    // Reset before playing, not after, so that the counts of this paint are still there for the
    // test to read.
    terminal.ResetCounters();
    terminal.Play(bytes);
    return bytes;
  }

  // googletest builds a new fixture for each test, so every test starts with an untouched screen
  // and a painter that has sent nothing yet.
  Screen screen_;
  TerminalPainter painter_;
  VirtualTerminal terminal_{25, 80};
};

TEST_F(TerminalPainterTest, FirstPaintShowsTheWholeScreen) {
  DrawMenu(screen_);
  const std::string bytes = PaintOnto(terminal_);
  EXPECT_TRUE(Shows(terminal_, screen_));
  EXPECT_EQ(terminal_.Errors(), kNoErrors);
  EXPECT_EQ(terminal_.Scrolls(), 0);
  EXPECT_FALSE(terminal_.CursorVisible());
  // The closing reset keeps the menu's colours from running on into whatever is written to the
  // terminal next.
  EXPECT_TRUE(bytes.ends_with("\x1b[0m"));
}

TEST_F(TerminalPainterTest, FirstPaintOfAnUntouchedScreenShowsLightGreyBlanks) {
  PaintOnto(terminal_);
  EXPECT_TRUE(Shows(terminal_, screen_));
  // The last cell is checked by name because it is the one where a careless write makes a terminal
  // scroll. Colour 7 on 0 becomes SGR 37 on 40.
  EXPECT_EQ(terminal_.At(25, 80), (TerminalCell{U' ', 37, 40, false}));
}

TEST_F(TerminalPainterTest, NothingChangedPaintsNothing) {
  DrawMenu(screen_);
  PaintOnto(terminal_);
  // The result is not played, which is harmless only because it must be empty. Bytes dropped here
  // would leave the terminal behind what the painter believes it shows.
  EXPECT_EQ(painter_.Paint(screen_, kStandard), "");
  ASSERT_TRUE(screen_.MoveCursor(2, 26));
  // The menu's colours are still current, so this writes the same characters and colours over the
  // title. What counts is whether a cell differs from the last paint, not whether it was written
  // to.
  screen_.PrintText("Velmarion", false);   // the same cells again
  ASSERT_TRUE(screen_.MoveCursor(20, 5));  // the cursor is not drawn
  EXPECT_EQ(painter_.Paint(screen_, kStandard), "");
}

// What one paint after the menu sends for a change: the glyphs of the cells that changed,
// one cursor move for each run of them, and colours only where they change (the last SGR is
// the closing reset).
struct ChangeCase {
  const char* name;
  // A plain function pointer: the lambdas in the table capture nothing and so convert to it. They
  // return void, which the ASSERT macros inside them need.
  void (*change)(Screen&);
  int glyphs;
  int cursorMoves;
  int sgrs;
};

// googletest finds this by its argument's namespace and prints the case name; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's own.
class TerminalPainterChangeTest : public TerminalPainterTest,
                                  public testing::WithParamInterface<ChangeCase> {};

TEST_P(TerminalPainterChangeTest, SendsOnlyTheChangedCells) {
  const ChangeCase& c = GetParam();
  DrawMenu(screen_);
  PaintOnto(terminal_);
  c.change(screen_);
  // The first paint brought the whole menu; the counters now hold this second paint alone, which
  // is what the table's numbers describe.
  PaintOnto(terminal_);
  EXPECT_EQ(terminal_.GlyphsWritten(), c.glyphs);
  EXPECT_EQ(terminal_.CursorMoves(), c.cursorMoves);
  EXPECT_EQ(terminal_.SgrCount(), c.sgrs);
  EXPECT_EQ(terminal_.Erases(), 0);
  EXPECT_TRUE(Shows(terminal_, screen_));
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPainter, TerminalPainterChangeTest,
    testing::Values(ChangeCase{"OneCell",
                               [](Screen& screen) {
                                 // One glyph, one move, and two SGRs: the white on blue for the
                                 // cell and the closing reset.
                                 ASSERT_TRUE(screen.MoveCursor(12, 40));
                                 screen.PrintText("Q", false);
                               },
                               1, 1, 2},
                    // The fit rule puts the first text on row 13.
                    ChangeCase{"ARunOfAdjacentCellsNeedsOneMove",
                               [](Screen& screen) {
                                 // Twelve characters from column 70 would end in column 81, one
                                 // too many, so they land in columns 1 to 12 of row 13. With the
                                 // three on row 20 that makes 15 glyphs in two runs, both in one
                                 // colour.
                                 ASSERT_TRUE(screen.MoveCursor(12, 70));
                                 screen.PrintText("abcdefghijkl", false);
                                 ASSERT_TRUE(screen.MoveCursor(20, 1));
                                 screen.PrintText("xyz", false);
                               },
                               15, 2, 2},
                    ChangeCase{"ColoursAreSentOnlyWhenTheyChange",
                               [](Screen& screen) {
                                 // Five adjacent cells need one move, but the colour changes
                                 // between the third and the fourth: yellow, white and the closing
                                 // reset make three SGRs. The nullopt keeps the blue background.
                                 ASSERT_TRUE(screen.MoveCursor(15, 1));
                                 ASSERT_TRUE(screen.SetColours(14, std::nullopt));
                                 screen.PrintText("\xDB\xDB\xDB", false);
                                 ASSERT_TRUE(screen.SetColours(15, std::nullopt));
                                 screen.PrintText("ok", false);
                               },
                               5, 1, 3}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(TerminalPainterTest, AProgressStepSendsOnlyTheNewBarCell) {
  DrawMenu(screen_);
  ASSERT_TRUE(screen_.SetColours(14, std::nullopt));
  PaintOnto(terminal_);
  for (int column = 10; column < 20; ++column) {
    ASSERT_TRUE(screen_.MoveCursor(12, column));
    screen_.PrintText("\xDB", false);
    const std::string bytes = PaintOnto(terminal_);
    EXPECT_EQ(terminal_.GlyphsWritten(), 1);
    // A step needs about 25 bytes: 8 for a move such as "\x1b[12;10H", 10 for "\x1b[0;93;44m", 3
    // for the block in UTF-8 and 4 for the reset. The limit leaves some room but would catch a
    // repainted row.
    EXPECT_LT(bytes.size(), 40u);
    EXPECT_EQ(painter_.Paint(screen_, kStandard), "") << "between steps";
  }
  EXPECT_TRUE(Shows(terminal_, screen_));
}

TEST_F(TerminalPainterTest, ClearingInOtherColoursRepaintsALargerTerminalInFull) {
  // The fixture's own terminal stays unused here, since painter_ can keep track of only one.
  VirtualTerminal large(30, 100);
  DrawMenu(screen_);
  PaintOnto(large, {30, 100});
  ASSERT_TRUE(screen_.SetColours(14, 4));
  screen_.ClearScreen();
  screen_.PrintText("report", false);
  const std::string bytes = PaintOnto(large, {30, 100});
  // The order matters: an erase fills with the background in force, so the colours (14 on 4, thus
  // 93 and 41) must come before "\x1b[2J". Only the erase can colour the cells beyond row 25 and
  // column 80, which the model does not have.
  EXPECT_TRUE(bytes.starts_with("\x1b[?25l\x1b[0;93;41m\x1b[H\x1b[2J")) << bytes.substr(0, 40);
  EXPECT_EQ(large.Erases(), 1);
  EXPECT_TRUE(Shows(large, screen_));
  EXPECT_EQ(large.At(30, 100).background, 41) << "beyond the model, the clearing background";
  EXPECT_EQ(large.At(1, 81).background, 41);
  EXPECT_EQ(large.Errors(), kNoErrors);
}

TEST_F(TerminalPainterTest, FollowsTheScreenThroughScrollsAndColourChanges) {
  DrawMenu(screen_);
  PaintOnto(terminal_);
  ASSERT_TRUE(screen_.MoveCursor(24, 1));
  for (int line = 0; line < 30; ++line) {
    // Thirty lines take the foreground from 0 to 29, which includes the blinking colours from 16
    // up, and the background through all of 0 to 15.
    ASSERT_TRUE(screen_.SetColours(line % 32, line % 16));
    // Starting on row 24, these line ends soon scroll the model. The terminal itself must not
    // scroll: the painter has to rewrite the cells that moved.
    screen_.PrintText("line " + std::to_string(line), true);
    PaintOnto(terminal_);
    ASSERT_TRUE(Shows(terminal_, screen_)) << line;
    ASSERT_EQ(terminal_.Scrolls(), 0);
  }
  EXPECT_EQ(terminal_.Errors(), kNoErrors);
  EXPECT_EQ(terminal_.Scrolls(), 0);
}

struct SgrCase {
  const char* name;
  int pcColour;
  int foregroundSgr;
  // Zero can stand for "none" because the SGR codes of the backgrounds tested start at 40.
  int backgroundSgr;  // 0: not a background colour
};

class TerminalPainterSgrTest : public testing::TestWithParam<SgrCase> {};

TEST_P(TerminalPainterSgrTest, MapsThePcPaletteToAnsiColours) {
  const SgrCase& c = GetParam();
  Screen screen;
  TerminalPainter painter;
  // The PC palette counts blue as 1 and red as 4, ANSI the other way round, so 1 becomes 34 and 4
  // becomes 31. The upper eight use the 90s: 14 is 8 + 4 + 2, bright red and green, and gives 90 +
  // 1 + 2 = 93.
  ASSERT_TRUE(screen.SetColours(c.pcColour, 0));
  screen.PrintText("F", false);
  if (c.backgroundSgr != 0) {
    ASSERT_TRUE(screen.SetColours(7, c.pcColour));
    screen.PrintText("B", false);
  }
  VirtualTerminal terminal(25, 80);
  terminal.Play(painter.Paint(screen, kStandard));
  EXPECT_EQ(terminal.At(1, 1).foreground, c.foregroundSgr);
  EXPECT_EQ(terminal.At(1, 1).background, 40);
  EXPECT_FALSE(terminal.At(1, 1).blink);
  if (c.backgroundSgr != 0) {
    EXPECT_EQ(terminal.At(1, 2).background, c.backgroundSgr);
  }
  EXPECT_EQ(terminal.Errors(), kNoErrors);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPainter, TerminalPainterSgrTest,
    testing::Values(SgrCase{"Black", 0, 30, 40}, SgrCase{"Blue", 1, 34, 44},
                    SgrCase{"Green", 2, 32, 42}, SgrCase{"Cyan", 3, 36, 46},
                    SgrCase{"Red", 4, 31, 41}, SgrCase{"Magenta", 5, 35, 45},
                    SgrCase{"Brown", 6, 33, 43}, SgrCase{"LightGrey", 7, 37, 47},
                    SgrCase{"DarkGrey", 8, 90, 0}, SgrCase{"LightBlue", 9, 94, 0},
                    SgrCase{"LightGreen", 10, 92, 0}, SgrCase{"LightCyan", 11, 96, 0},
                    SgrCase{"LightRed", 12, 91, 0}, SgrCase{"LightMagenta", 13, 95, 0},
                    SgrCase{"Yellow", 14, 93, 0}, SgrCase{"BrightWhite", 15, 97, 0}),
    [](const testing::TestParamInfo<SgrCase>& info) { return std::string(info.param.name); });

TEST_F(TerminalPainterTest, BlinkIsSgr5AndEndsWithTheNextColour) {
  // 30 is 16 + 14: yellow with the blink bit. Each colour sequence starts with 0, which clears all
  // attributes, so the next one ends the blinking just by leaving out the 5.
  ASSERT_TRUE(screen_.SetColours(30, 1));
  screen_.PrintText("X", false);
  ASSERT_TRUE(screen_.SetColours(14, std::nullopt));
  screen_.PrintText("Y", false);
  const std::string bytes = PaintOnto(terminal_);
  EXPECT_NE(bytes.find("\x1b[0;93;44;5mX"), std::string::npos) << bytes;
  EXPECT_EQ(terminal_.At(1, 1), (TerminalCell{U'X', 93, 44, true}));
  EXPECT_EQ(terminal_.At(1, 2), (TerminalCell{U'Y', 93, 44, false}));
}

struct GlyphCase {
  std::uint8_t code;
  std::string utf8;
  char32_t glyph;
};

class TerminalPainterGlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(TerminalPainterGlyphTest, SendsTheCodePage437GlyphAsUtf8) {
  const GlyphCase& c = GetParam();
  Screen screen;
  TerminalPainter painter;
  // Built from a count and a character, so that code 0 is a real one-character string; from a C
  // string it would be empty. Codes 1 and 27 must likewise arrive as glyphs, not as control bytes
  // that the terminal would obey.
  screen.PrintText(std::string(1, static_cast<char>(c.code)), false);
  const std::string bytes = painter.Paint(screen, kStandard);
  EXPECT_NE(bytes.find(c.utf8), std::string::npos);
  VirtualTerminal terminal(25, 80);
  terminal.Play(bytes);
  EXPECT_EQ(terminal.At(1, 1).glyph, c.glyph);
  EXPECT_EQ(terminal.Errors(), kNoErrors);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPainter, TerminalPainterGlyphTest,
    testing::Values(GlyphCase{176, "\u2591", U'\u2591'}, GlyphCase{178, "\u2593", U'\u2593'},
                    GlyphCase{186, "\u2551", U'\u2551'}, GlyphCase{187, "\u2557", U'\u2557'},
                    GlyphCase{188, "\u255D", U'\u255D'}, GlyphCase{200, "\u255A", U'\u255A'},
                    GlyphCase{201, "\u2554", U'\u2554'}, GlyphCase{205, "\u2550", U'\u2550'},
                    GlyphCase{207, "\u2567", U'\u2567'}, GlyphCase{'A', "A", U'A'},
                    GlyphCase{1, "\u263A", U'\u263A'}, GlyphCase{27, "\u2190", U'\u2190'},
                    GlyphCase{0, " ", U' '}),
    [](const testing::TestParamInfo<GlyphCase>& info) {
      return "Code" + std::to_string(info.param.code);
    });

TEST(TerminalPainterEncodingTest, SendsTheGlyphsOfTheEncodingItIsGiven) {
  Screen screen;
  screen.PrintText("\xc9\xcd\xcf\xbb\xb2\xb0\x82", false);  // ╔═╧╗▓░é
  TerminalPainter painter(CharacterSetNamed("ISO-8859-1", true).glyphs);
  const std::string bytes = painter.Paint(screen, kStandard);
  EXPECT_NE(bytes.find("+-++#.\xe9"), std::string::npos) << testing::PrintToString(bytes);
}

class TerminalPainterClipTest : public testing::TestWithParam<TerminalSize> {};

// A terminal of any size shows what fits, is never written past its edge and never scrolls,
// also when its bottom-right cell is written and changed again.
TEST_P(TerminalPainterClipTest, ShowsWhatFitsAndNeverScrolls) {
  const TerminalSize size = GetParam();
  Screen screen;
  TerminalPainter painter;
  VirtualTerminal terminal(size.rows, size.columns);
  FillWithPattern(screen);
  terminal.Play(painter.Paint(screen, size));
  ASSERT_TRUE(screen.SetColours(12, 3));
  // The middle value is the terminal's last row, held within 1 to 25 so that MoveCursor accepts it
  // even for sizes of 0, -1 or 200. A 10 x 3 terminal gets marks on rows 1, 10 and 25 and columns
  // 1, 3 and 80, thus in its own corner and also outside it.
  for (int row : {1, std::min(std::max(size.rows, 1), 25), 25}) {
    for (int column : {1, std::min(std::max(size.columns, 1), 80), 80}) {
      ASSERT_TRUE(screen.MoveCursor(row, column));
      // Colour 12 on 3 does not occur in the pattern, where row 12 has 12 on 4, so each marked
      // cell changes even if it held '@' already.
      screen.PrintText("@", false);
    }
  }
  terminal.Play(painter.Paint(screen, size));
  // The last mark leaves the model's cursor behind column 80 of row 25, so this also tests that
  // the cursor is kept inside a smaller terminal.
  terminal.Play(TerminalPainter::ShowCursor(screen, size));
  EXPECT_EQ(terminal.Errors(), kNoErrors);
  EXPECT_EQ(terminal.Scrolls(), 0);
  EXPECT_TRUE(Shows(terminal, screen));
}

INSTANTIATE_TEST_SUITE_P(
    TerminalPainter, TerminalPainterClipTest,
    testing::Values(TerminalSize{25, 80}, TerminalSize{24, 80}, TerminalSize{25, 79},
                    TerminalSize{30, 100}, TerminalSize{26, 81}, TerminalSize{10, 3},
                    TerminalSize{3, 10}, TerminalSize{1, 1}, TerminalSize{1, 200},
                    TerminalSize{200, 1}, TerminalSize{0, 0}, TerminalSize{0, 80},
                    TerminalSize{25, 0}, TerminalSize{-1, -1}),
    [](const testing::TestParamInfo<TerminalSize>& info) {
      // Test names may hold only letters, digits and underscores, so the minus sign of {-1, -1}
      // cannot go in as std::to_string would write it.
      return NumberName(info.param.rows) + "x" + NumberName(info.param.columns);
    });

TEST(TerminalPainterSizeTest, ATerminalWithoutCellsGetsNothing) {
  Screen screen;
  TerminalPainter painter;
  // With a full pattern waiting to be painted, an empty result can only come from the size.
  FillWithPattern(screen);
  EXPECT_EQ(painter.Paint(screen, {0, 0}), "");
  EXPECT_EQ(painter.Paint(screen, {0, 80}), "");
  EXPECT_EQ(TerminalPainter::PlaceCursor(screen, {0, 0}), "");
}

TEST(TerminalPainterCursorTest, TheHideSequenceHidesTheCursor) {
  VirtualTerminal terminal(25, 80);
  // The variable does not hide the namespace of the same name: before "::" the compiler looks only
  // for namespaces and types.
  terminal.Play(terminal::kHideCursor);
  EXPECT_FALSE(terminal.CursorVisible());
}

struct PlaceCase {
  int row;
  int column;
  bool pastTheEnd;  // print up to column 81 instead of moving there
  TerminalSize size;
  std::string expected;
};

class TerminalPainterPlaceTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(TerminalPainterPlaceTest, PutsTheCursorWhereTheModelHasIt) {
  const PlaceCase& c = GetParam();
  Screen screen;
  ASSERT_TRUE(screen.MoveCursor(c.row, c.column));
  // From column 75 this prints 81 - 75 = 6 characters, which just fit in columns 75 to 80 and
  // leave the cursor behind the last one, a place that MoveCursor does not accept.
  if (c.pastTheEnd) screen.PrintText(std::string(81 - c.column, 'x'), false);
  EXPECT_EQ(TerminalPainter::PlaceCursor(screen, c.size), c.expected);
}

INSTANTIATE_TEST_SUITE_P(TerminalPainter, TerminalPainterPlaceTest,
                         testing::Values(PlaceCase{1, 1, false, kStandard, "\x1b[1;1H"},
                                         PlaceCase{5, 10, false, kStandard, "\x1b[5;10H"},
                                         PlaceCase{25, 80, false, kStandard, "\x1b[25;80H"},
                                         PlaceCase{7, 75, true, kStandard, "\x1b[7;80H"},
                                         PlaceCase{7, 75, true, {40, 120}, "\x1b[7;80H"},
                                         PlaceCase{24, 60, true, {3, 10}, "\x1b[3;10H"},
                                         PlaceCase{2, 5, false, {3, 10}, "\x1b[2;5H"}),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                           const PlaceCase& c = info.param;
                           return "Row" + std::to_string(c.row) + "Column" +
                                  std::to_string(c.column) + (c.pastTheEnd ? "PastTheEnd" : "") +
                                  "_On" + std::to_string(c.size.rows) + "x" +
                                  std::to_string(c.size.columns);
                         });

TEST(TerminalPainterCursorTest, ShowCursorShowsItWhereTheModelHasIt) {
  Screen screen;
  ASSERT_TRUE(screen.MoveCursor(9, 30));
  VirtualTerminal terminal(25, 80);
  // Hidden first, so that the visible cursor below is the work of ShowCursor and not the
  // terminal's initial state.
  terminal.Play(terminal::kHideCursor);
  terminal.Play(TerminalPainter::ShowCursor(screen, kStandard));
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.CursorRow(), 9);
  EXPECT_EQ(terminal.CursorColumn(), 30);
  // Showing comes last, after the move, so the cursor does not appear for a moment where the last
  // paint left it.
  EXPECT_TRUE(TerminalPainter::ShowCursor(screen, kStandard).ends_with("\x1b[?25h"));
  EXPECT_EQ(terminal.Errors(), kNoErrors);
}

TEST_F(TerminalPainterTest, PaintNeverShowsTheCursor) {
  FillWithPattern(screen_);
  const std::string bytes = PaintOnto(terminal_);
  // Looks at the bytes as well as the final state, since a cursor shown and hidden again within
  // one paint would flicker and yet end up hidden.
  EXPECT_EQ(bytes.find("\x1b[?25h"), std::string::npos);
  EXPECT_FALSE(terminal_.CursorVisible());
}

}  // namespace
}  // namespace fdbutil
