/*
 * Exercises Screen, an in-memory text display of 25 rows and 80 columns, by driving it with
 * colours, cursor moves and texts and then reading back cells, cursor and attributes. Rules with
 * many boundaries are tables of cases run through parameterised tests, and single sequences are
 * plain tests. PrintText carries most of the behaviour: it stores characters in the current
 * colours, wraps or moves texts that do not fit, scrolls, and can append the same output as bytes
 * to a stream. Column 81 runs through many expectations: it means that a row is full and that its
 * line end is still owed.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/screen_rows.h"
#include "support/test_name.h"

namespace fdbutil {
namespace {

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string Blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

std::string Repeated(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}

// Writes a row of its own letter into every row, so that moved rows can be recognised.
void FillEveryRow(Screen& screen) {
  // Each text fills its row exactly and asks for no line end, so the cursor stops in column 81 and
  // even row 25 does not scroll. The cursor is left at row 25, column 81, so callers move it
  // before they print. A failed ASSERT leaves only this helper, not the test that called it.
  for (int row = 1; row <= Screen::kRows; ++row) {
    ASSERT_TRUE(screen.MoveCursor(row, 1));
    // Row 1 gets 'a', row 24 gets 'x' and row 25 gets 'y', so the letters never run out of the
    // alphabet.
    screen.PrintText(Repeated(static_cast<char>('a' + row - 1), Screen::kColumns), false);
  }
}

// The text FillEveryRow put into this row. After one scroll, row 1 is expected to equal RowOf(2).
std::string RowOf(int row) {
  return Repeated(static_cast<char>('a' + row - 1), Screen::kColumns);
}

TEST(ScreenTest, StartsBlankInLightGreyOnBlackWithTheCursorHome) {
  const Screen screen;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      // The parentheses around Cell are needed because the preprocessor would otherwise take the
      // comma inside the braces as a separator between macro arguments.
      EXPECT_EQ(screen.At(row, column), (Cell{' ', 0x07})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_EQ(screen.ClearAttribute(), 0x07);
}

// One SetColours call and its outcome. An omitted background means that the present one is kept,
// which is different from passing 0 for black.
struct ColoursCase {
  const char* name;
  int foreground;
  std::optional<int> background;
  std::optional<std::uint8_t> attribute;  // nothing: refused
};

class ScreenColoursTest : public testing::TestWithParam<ColoursCase> {};

TEST_P(ScreenColoursTest, SetsTheAttributeOrRefuses) {
  const ColoursCase& c = GetParam();
  Screen screen;
  // Background 2 and foreground 7 give 0x27. No case expects that value as its own result, so a
  // refused call can be told from an accepted one.
  ASSERT_TRUE(screen.SetColours(7, 2));  // a known state: light grey on green
  EXPECT_EQ(screen.SetColours(c.foreground, c.background), c.attribute.has_value());
  // A refusal must leave both halves alone, hence the fallback to the starting attribute.
  EXPECT_EQ(screen.Attribute(), c.attribute.value_or(0x27));
}

// The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in
// bit 7. Foreground 30 is 16 + 14, so over the kept background 2 it gives 0x80 + 0x20 + 0x0E =
// 0xAE. Backgrounds 8 to 15 are accepted but lose their top bit: 9 becomes 1. Foreground 256 must
// be refused before any narrowing to a byte, which would make it 0, a valid black. Foreground 14
// with background 256 shows that a bad half refuses the whole call.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenColoursTest,
    testing::Values(ColoursCase{"WhiteOnBlue", 15, 1, 0x1F},
                    ColoursCase{"OmittedBackgroundStays", 14, std::nullopt, 0x2E},
                    ColoursCase{"BlackOnBlack", 0, 0, 0x00},
                    ColoursCase{"LightGreyOnBrown", 7, 6, 0x67},
                    ColoursCase{"Foreground16IsBlinkingBlack", 16, 0, 0x80},
                    ColoursCase{"Foreground31IsBlinkingWhite", 31, 1, 0x9F},
                    ColoursCase{"BlinkWithOmittedBackground", 30, std::nullopt, 0xAE},
                    ColoursCase{"Background9ShowsAsBlue", 15, 9, 0x1F},
                    ColoursCase{"Background15ShowsAsLightGrey", 0, 15, 0x70},
                    ColoursCase{"ForegroundNegative", -1, 1, std::nullopt},
                    ColoursCase{"Foreground32", 32, 1, std::nullopt},
                    ColoursCase{"Foreground256", 256, std::nullopt, std::nullopt},
                    ColoursCase{"BackgroundNegative", 15, -1, std::nullopt},
                    ColoursCase{"Background16", 15, 16, std::nullopt},
                    ColoursCase{"GoodForegroundBadBackground", 14, 256, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call gives 0x9F. The second omits the background, and only the three background bits
// are kept: blink comes from foregrounds 16 and above, so 14 clears it and leaves 0x1E.
TEST(ScreenTest, BlinkBelongsToTheForegroundAlone) {
  Screen screen;
  ASSERT_TRUE(screen.SetColours(31, 1));
  ASSERT_TRUE(screen.SetColours(14, std::nullopt));
  EXPECT_EQ(screen.Attribute(), 0x1E);
}

// ClearAttribute reports the colours used by the latest clear, separately from the current
// attribute. The second clear changes only the foreground, and the recorded value must still
// follow from 0x1F to 0x1E.
TEST(ScreenTest, ClearScreenBlanksAllRowsInTheCurrentColoursAndGoesHome) {
  Screen screen;
  FillEveryRow(screen);
  ASSERT_TRUE(screen.SetColours(15, 1));
  screen.ClearScreen();
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      ASSERT_EQ(screen.At(row, column), (Cell{' ', 0x1F})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.ClearAttribute(), 0x1F);

  ASSERT_TRUE(screen.SetColours(14, std::nullopt));
  screen.ClearScreen();
  EXPECT_EQ(screen.ClearAttribute(), 0x1E);
}

// A cursor target, counted from 1, and whether MoveCursor takes it.
struct MoveCase {
  int row;
  int column;
  bool accepted;
};

class ScreenMoveCursorTest : public testing::TestWithParam<MoveCase> {};

TEST_P(ScreenMoveCursorTest, AcceptsRows1To25AndColumns1To80Only) {
  const MoveCase& c = GetParam();
  Screen screen;
  // A known position away from home, so that a refused move that still changed the row or the
  // column would show.
  ASSERT_TRUE(screen.MoveCursor(7, 9));
  EXPECT_EQ(screen.MoveCursor(c.row, c.column), c.accepted);
  EXPECT_EQ(screen.CursorRow(), c.accepted ? c.row : 7);
  EXPECT_EQ(screen.CursorColumn(), c.accepted ? c.column : 9);
  EXPECT_EQ(RowCodes(screen, c.accepted ? c.row : 7), Blanks(80)) << "a move writes nothing";
}

// Pairs on the limits and one step outside them. Column 81 is refused here although printing can
// leave the cursor there: it is a state reached by filling a row, not a place to move to.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenMoveCursorTest,
    testing::Values(MoveCase{1, 1, true}, MoveCase{25, 80, true}, MoveCase{24, 1, true},
                    MoveCase{2, 34, true}, MoveCase{0, 1, false}, MoveCase{26, 1, false},
                    MoveCase{1, 0, false}, MoveCase{1, 81, false}, MoveCase{-1, 5, false},
                    MoveCase{5, -1, false}, MoveCase{256, 1, false}, MoveCase{1, 256, false},
                    MoveCase{-32768, 32767, false}),
    [](const testing::TestParamInfo<MoveCase>& info) {
      // Some values are negative, and a test name may hold only letters, digits and underscores,
      // so a plain minus sign cannot go into it.
      return "Row" + NumberName(info.param.row) + "Column" + NumberName(info.param.column);
    });

// One PrintText call of a sequence.
struct Print {
  std::string text;
  // Asks for a line end after the text, in addition to those that wrapping or the fit rule bring
  // about.
  bool lineEnd;
};

// A start position, the texts printed from there in order, and the cursor and bytes expected after
// the last one.
struct PrintCase {
  const char* name;
  int startRow;
  int startColumn;
  std::vector<Print> prints;
  int cursorRow;
  int cursorColumn;
  std::string stream;  // what a redirected standard output receives
};

class ScreenPrintTest : public testing::TestWithParam<PrintCase> {};

TEST_P(ScreenPrintTest, MovesTheCursorAndStreamsTheBytes) {
  const PrintCase& c = GetParam();
  Screen screen;
  ASSERT_TRUE(screen.MoveCursor(c.startRow, c.startColumn));
  std::string stream;
  // All texts append to one string, so the order of bytes across calls is checked too, such as a
  // line end owed by one text and sent with the next.
  for (const Print& print : c.prints) screen.PrintText(print.text, print.lineEnd, &stream);
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
  EXPECT_EQ(stream, c.stream);
}

// 20 characters can fit or not depending on the start column, while 80 fill a row exactly. The
// tables below build on both lengths.
const std::string k20 = "abcdefghijklmnopqrst";
const std::string k80 = Repeated('#', 80);

// A text fits if start column + length - 1 is at most 80: 61 + 20 - 1 = 80 stays, 70 + 20 - 1 = 89
// first goes to a new row. From column 2, 100 characters do not fit either, so they start on row
// 4, wrap to row 5, and the requested line end leads to row 6. An empty text in column 81 does not
// release the owed line end, and a requested line end there counts once. Line ends on rows 24 and
// 25 both lead to row 24.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenPrintTest,
    testing::Values(
        PrintCase{"EmptyTextWithLineEnd", 5, 10, {{"", true}}, 6, 1, "\r\n"},
        PrintCase{"EmptyTextWithoutLineEnd", 5, 10, {{"", false}}, 5, 10, ""},
        PrintCase{"EmptyTextAtColumn81StaysThere", 5, 1, {{k80, false}, {"", false}}, 5, 81, k80},
        PrintCase{"EightyCharactersEndInColumn81", 3, 1, {{k80, false}}, 3, 81, k80},
        PrintCase{"TextAfterColumn81StartsTheNextRow",
                  3,
                  1,
                  {{k80, false}, {"y", false}},
                  4,
                  2,
                  k80 + "\r\ny"},
        PrintCase{"LineEndAtColumn81MovesOneRowOnly", 3, 1, {{k80, true}}, 4, 1, k80 + "\r\n"},
        PrintCase{"TwentyAtColumn70MovesToTheNextRow", 3, 70, {{k20, false}}, 4, 21, "\r\n" + k20},
        PrintCase{"TwentyAtColumn61EndsInColumn80", 3, 61, {{k20, false}}, 3, 81, k20},
        PrintCase{"TwentyOneAtColumn61MovesToTheNextRow",
                  3,
                  61,
                  {{k20 + "u", false}},
                  4,
                  22,
                  "\r\n" + k20 + "u"},
        PrintCase{"LongTextFromColumn1WrapsInPlace",
                  3,
                  1,
                  {{k80 + k20, false}},
                  4,
                  21,
                  k80 + "\r\n" + k20},
        PrintCase{"LongTextFromColumn2MovesAndWraps",
                  3,
                  2,
                  {{k80 + k20, true}},
                  6,
                  1,
                  "\r\n" + k80 + "\r\n" + k20 + "\r\n"},
        PrintCase{"LineEndOnRow24Scrolls", 24, 5, {{"ab", true}}, 24, 1, "ab\r\n"},
        PrintCase{"LineEndOnRow25GoesToRow24", 25, 5, {{"ab", true}}, 24, 1, "ab\r\n"},
        PrintCase{"WrapOnRow25GoesToRow24", 25, 1, {{k80 + "z", false}}, 24, 2, k80 + "\r\nz"}),
    [](const auto& info) { return std::string(info.param.name); });

// The stream argument is left out here, although the text both wraps and ends its line: the two
// places where bytes would be appended.
TEST(ScreenTest, NoStreamIsNeeded) {
  Screen screen;
  screen.PrintText(k80 + "z", true);
  EXPECT_EQ(RowCodes(screen, 1), k80);
  EXPECT_EQ(RowCodes(screen, 2), "z" + Blanks(79));
}

// Colours are stored per cell at the time of printing. Foreground 30 over the kept background 1
// gives 0x80 + 0x10 + 0x0E = 0x9E, and the cell not yet written keeps 0x07.
TEST(ScreenTest, CharactersTakeTheCurrentColours) {
  Screen screen;
  ASSERT_TRUE(screen.SetColours(15, 1));
  screen.PrintText("A", false);
  ASSERT_TRUE(screen.SetColours(30, std::nullopt));
  screen.PrintText("B", false);
  EXPECT_EQ(screen.At(1, 1), (Cell{'A', 0x1F}));
  EXPECT_EQ(screen.At(1, 2), (Cell{'B', 0x9E}));
  EXPECT_EQ(screen.At(1, 3), (Cell{' ', 0x07}));
}

TEST(ScreenTest, FourRowsOfSeveralTextsFillFourConsecutiveRows) {
  Screen screen;
  for (char letter : {'A', 'B', 'C', 'D'}) {
    // 30 + 30 + 20 = 80, so the third text ends in column 81. The next letter's first text then
    // starts a new row without any line end asked for and without leaving an empty row between.
    for (int length : {30, 30, 20}) screen.PrintText(Repeated(letter, length), false);
  }
  EXPECT_EQ(RowCodes(screen, 1), Repeated('A', 80));
  EXPECT_EQ(RowCodes(screen, 2), Repeated('B', 80));
  EXPECT_EQ(RowCodes(screen, 3), Repeated('C', 80));
  EXPECT_EQ(RowCodes(screen, 4), Repeated('D', 80));
  EXPECT_EQ(RowCodes(screen, 5), Blanks(80));
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 81);
}

// Checks the cells behind the fit rule: the text is not split, and the skipped end of row 3 stays
// blank. The second half is the exact fit, ending in column 80 and leaving the next row untouched.
TEST(ScreenTest, FitRuleMovesTheTextWholeAndLeavesTheRowEnd) {
  Screen screen;
  ASSERT_TRUE(screen.MoveCursor(3, 70));
  screen.PrintText(k20, false);
  EXPECT_EQ(RowCodes(screen, 3), Blanks(80));
  EXPECT_EQ(RowCodes(screen, 4), k20 + Blanks(60));

  ASSERT_TRUE(screen.MoveCursor(6, 61));
  screen.PrintText(k20, false);
  EXPECT_EQ(RowCodes(screen, 6), Blanks(60) + k20);
  EXPECT_EQ(RowCodes(screen, 7), Blanks(80));
}

// Scrolling is the same whatever leads to it on row 24: a line end asked for, a line end
// after a full row, the fit rule or the wrap.
struct ScrollCase {
  const char* name;
  int startColumn;
  Print print;
  std::string row23;  // row 24 as it was when the line end came
  std::string row24;
  int cursorColumn;
};

class ScreenScrollTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(ScreenScrollTest, ScrollsRows1To24OnceAndKeepsRow25) {
  const ScrollCase& c = GetParam();
  Screen screen;
  FillEveryRow(screen);
  // Colours unlike those of the filled rows, so that the blank row brought in by the scroll can be
  // seen to take the current attribute 0x1E.
  ASSERT_TRUE(screen.SetColours(14, 1));
  ASSERT_TRUE(screen.MoveCursor(24, c.startColumn));

  screen.PrintText(c.print.text, c.print.lineEnd);

  // Each of these rows must hold the letter of the row below it. A second scroll would shift them
  // by two and fail here.
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(RowCodes(screen, row), RowOf(row + 1)) << row;
  EXPECT_EQ(RowCodes(screen, 23), c.row23);
  EXPECT_EQ(RowCodes(screen, 24), c.row24);
  EXPECT_EQ(screen.At(24, 80), (Cell{' ', 0x1E})) << "the new row is blank in the current colours";
  EXPECT_EQ(RowCodes(screen, 25), RowOf(25));
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
}

// Row 24 is full of 'x' beforehand. With the fit rule or a bare line end it moves up unchanged;
// "ab" at column 5 replaces two letters first, leaving 4 before and 74 after. In the last two
// cases the text continues on the new row 24, after the scroll.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenScrollTest,
    testing::Values(
        ScrollCase{"LineEnd", 5, {"", true}, RowOf(24), Blanks(80), 1},
        ScrollCase{"TextAndLineEnd", 5, {"ab", true}, "xxxxab" + Repeated('x', 74), Blanks(80), 1},
        ScrollCase{"LineEndAfterAFullRow", 1, {k80, true}, k80, Blanks(80), 1},
        ScrollCase{"FitRule", 70, {k20, false}, RowOf(24), k20 + Blanks(60), 21},
        ScrollCase{"Wrap", 1, {k80 + "z", false}, k80, "z" + Blanks(79), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Row 25 lies outside the scrolled window of rows 1 to 24. A line end there still scrolls that
// window, but the text stays on row 25 and the cursor goes up to row 24.
TEST(ScreenTest, LineEndOnRow25ScrollsTheWindowAndRow25KeepsTheText) {
  Screen screen;
  FillEveryRow(screen);
  ASSERT_TRUE(screen.MoveCursor(25, 1));
  screen.PrintText("Z", true);
  EXPECT_EQ(RowCodes(screen, 25), "Z" + RowOf(25).substr(1));
  EXPECT_EQ(RowCodes(screen, 24), Blanks(80));
  EXPECT_EQ(RowCodes(screen, 23), RowOf(24));
  EXPECT_EQ(RowCodes(screen, 1), RowOf(2));
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// The first 80 characters stay on row 25. The wrap scrolls rows 1 to 24, and the other 20 land on
// the new row 24, so the continuation appears above the beginning.
TEST(ScreenTest, WrapOnRow25ContinuesOnRow24AfterTheScroll) {
  Screen screen;
  ASSERT_TRUE(screen.MoveCursor(25, 1));
  screen.PrintText(k80 + k20, false);
  EXPECT_EQ(RowCodes(screen, 25), k80);
  EXPECT_EQ(RowCodes(screen, 24), k20 + Blanks(60));
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.CursorColumn(), 21);
}

struct DirectLineEndCase {
  int row;
  int column;
  int expectedRow;
};

class ScreenDirectLineEndTest : public testing::TestWithParam<DirectLineEndCase> {};

// FollowDirectLineEnd only moves the cursor, unlike a line end printed through PrintText. From row
// 24 or 25 it ends on row 24 and the cells stay as they were.
TEST_P(ScreenDirectLineEndTest, GoesToTheNextRowButNeverBelow24AndNeverScrolls) {
  const DirectLineEndCase& c = GetParam();
  Screen screen;
  FillEveryRow(screen);
  ASSERT_TRUE(screen.MoveCursor(c.row, c.column));
  screen.FollowDirectLineEnd();
  EXPECT_EQ(screen.CursorRow(), c.expectedRow);
  EXPECT_EQ(screen.CursorColumn(), 1);
  for (int row = 1; row <= Screen::kRows; ++row) EXPECT_EQ(RowCodes(screen, row), RowOf(row));
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenDirectLineEndTest,
                         testing::Values(DirectLineEndCase{1, 1, 2}, DirectLineEndCase{5, 10, 6},
                                         DirectLineEndCase{23, 80, 24},
                                         DirectLineEndCase{24, 3, 24},
                                         DirectLineEndCase{25, 7, 24}),
                         [](const testing::TestParamInfo<DirectLineEndCase>& info) {
                           return "Row" + std::to_string(info.param.row) + "Column" +
                                  std::to_string(info.param.column);
                         });

// The line end owed in column 81 and the direct one are the same step: the cursor goes from row 10
// to row 11, not to row 12.
TEST(ScreenTest, DirectLineEndFromColumn81GoesDownOneRow) {
  Screen screen;
  ASSERT_TRUE(screen.MoveCursor(10, 1));
  screen.PrintText(k80, false);
  screen.FollowDirectLineEnd();
  EXPECT_EQ(screen.CursorRow(), 11);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

// The same text printed again in the same place: whatever changed the cells in between, the
// text printed last is what they hold, and the stream gets the bytes every time.
struct RepeatCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*between)(Screen&);  // done after the first print of "abc" at row 13, column 2
  std::uint8_t attribute;    // of the cells at the end
};

class ScreenRepeatTest : public testing::TestWithParam<RepeatCase> {};

TEST_P(ScreenRepeatTest, SameTextAgainHoldsItWhateverChangedBetween) {
  Screen screen;
  std::string stream;
  ASSERT_TRUE(screen.SetColours(14, 1));
  ASSERT_TRUE(screen.MoveCursor(13, 2));
  screen.PrintText("abc", false, &stream);
  GetParam().between(screen);
  // The step between may have moved the cursor, so the position is set again before the second
  // print.
  ASSERT_TRUE(screen.MoveCursor(13, 2));
  screen.PrintText("abc", false, &stream);
  EXPECT_EQ(RowCodes(screen, 13).substr(1, 3), "abc");
  for (int column = 2; column <= 4; ++column) {
    EXPECT_EQ(screen.At(13, column).attribute, GetParam().attribute) << column;
  }
  EXPECT_EQ(screen.CursorColumn(), 5);
  // The steps between print without a stream, so only the two "abc" texts may appear, even when
  // the second one changes no cell.
  EXPECT_EQ(stream, "abcabc");
}

// Different ways in which cells could change behind the first print. The wrapped case prints 84
// characters from row 12, so the last 4 fall on columns 1 to 4 of row 13 and cover "abc" entirely.
// Only the colour change alters the final attribute, to 0x1F.
INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenRepeatTest,
    testing::Values(RepeatCase{"NothingBetween", [](Screen&) {}, 0x1E},
                    RepeatCase{"ClearedBetween", [](Screen& s) { s.ClearScreen(); }, 0x1E},
                    RepeatCase{"OtherColoursBetween",
                               [](Screen& s) { ASSERT_TRUE(s.SetColours(15, std::nullopt)); },
                               0x1F},
                    RepeatCase{"OverwrittenElsewhereInTheRow",
                               [](Screen& s) {
                                 ASSERT_TRUE(s.MoveCursor(13, 3));
                                 s.PrintText("x", false);
                               },
                               0x1E},
                    RepeatCase{"OverwrittenByAWrappedText",
                               [](Screen& s) {
                                 ASSERT_TRUE(s.MoveCursor(12, 1));
                                 s.PrintText(Repeated('y', 84), false);
                               },
                               0x1E},
                    RepeatCase{"ScrolledBetween",
                               [](Screen& s) {
                                 ASSERT_TRUE(s.MoveCursor(24, 1));
                                 s.PrintText("", true);
                               },
                               0x1E}),
    [](const auto& info) { return std::string(info.param.name); });

// These bytes are above 127 and would be negative in a signed char. The codes must read back as
// 128 to 255, since they serve as character codes.
TEST(ScreenTest, HighCodesAreKeptAsBytes) {
  Screen screen;
  screen.PrintText("\xC9\xCD\xBB\xB0\xB2", false);
  EXPECT_EQ(screen.At(1, 1).code, 201);
  EXPECT_EQ(screen.At(1, 2).code, 205);
  EXPECT_EQ(screen.At(1, 3).code, 187);
  EXPECT_EQ(screen.At(1, 4).code, 176);
  EXPECT_EQ(screen.At(1, 5).code, 178);
}

}  // namespace
}  // namespace fdbutil
