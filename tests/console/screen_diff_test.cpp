/*
 * Paints a Screen through a ScreenDiff and checks which runs of cells it hands out for the
 * display. The diff remembers what it last gave, so each test first calls Changes to set that
 * memory, then alters the screen or the size and calls it again. The position and length of the
 * runs are compared with the expected spans, and their contents with the screen itself. Separate
 * tests cover displays without room and the place of the cursor on a display smaller than the
 * screen.
 */
#include "console/screen_diff.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/progress_cells.h"
#include "support/test_name.h"

namespace fdbutil {
namespace {

// Rows come first, then columns. The screen itself is 25 by 80, so kLarger and kWider leave an
// area around it that no cell covers, while kSmaller and kShorter cut cells off.
constexpr TerminalSize kStandard{25, 80};
constexpr TerminalSize kLarger{30, 100};
constexpr TerminalSize kSmaller{10, 40};
constexpr TerminalSize kShorter{24, 80};
constexpr TerminalSize kWider{25, 132};

// Where a run stands and how many cells it holds.
struct Span {
  int row;
  int column;
  int length;
  friend bool operator==(const Span&, const Span&) = default;
};

void PrintTo(const Span& span, std::ostream* out) {
  *out << "row " << span.row << " column " << span.column << " length " << span.length;
}

// Leaves out the cells, so that a case can state its expected runs briefly; HoldTheScreensCells
// checks the contents.
std::vector<Span> SpansOf(const ScreenChanges& changes) {
  std::vector<Span> spans;
  for (const CellRun& run : changes.runs) {
    // The cast is required: a size_t inside braces would be a narrowing conversion to int.
    spans.push_back({run.row, run.column, static_cast<int>(run.cells.size())});
  }
  return spans;
}

// Each of the first `rows` rows whole, `columns` wide.
std::vector<Span> WholeRows(int rows, int columns) {
  std::vector<Span> spans;
  // Rows and columns count from 1, so WholeRows(10, 40) runs from {1, 1, 40} to {10, 1, 40}.
  for (int row = 1; row <= rows; ++row) spans.push_back({row, 1, columns});
  return spans;
}

// The runs hold the screen's cells where they stand.
testing::AssertionResult HoldTheScreensCells(const ScreenChanges& changes, const Screen& screen) {
  for (const CellRun& run : changes.runs) {
    for (std::size_t at = 0; at < run.cells.size(); ++at) {
      // The run's column is that of its first cell. A run at column 38 with three cells covers 38,
      // 39 and 40.
      const int column = run.column + static_cast<int>(at);
      // Compares with the screen as it is now, so the screen must not change between the call of
      // Changes and this check.
      if (run.cells[at] != screen.At(run.row, column)) {
        return testing::AssertionFailure() << "row " << run.row << " column " << column;
      }
    }
  }
  return testing::AssertionSuccess();
}

// Text that passes column 80 goes on in the next row. ASSERT_TRUE needs a function returning void,
// and its failure leaves only this helper, not the test that called it.
void PrintAt(Screen& screen, int row, int column, const std::string& text) {
  ASSERT_TRUE(screen.MoveCursor(row, column));
  screen.PrintText(text, false);
}

// Cleared and drawn again, as the menu is after a rejected key.
void DrawAgain(Screen& screen, ScreenDiff&) {
  DrawProgress(screen);
}

void ClearInOtherColours(Screen& screen, ScreenDiff&) {
  // The colours must be set before the clearing, which uses them. They differ from the 15 on 1 of
  // the progress screen, so all 2000 cells change.
  ASSERT_TRUE(screen.SetColours(7, 0));
  screen.ClearScreen();
}

// The progress screen is painted at `painted` (unless it never was), changed, and painted
// again at `size`.
struct DiffCase {
  const char* name;
  // Without a value the diff has no earlier paint, and the call under test is its first.
  std::optional<TerminalSize> painted;
  // Null for no change. A plain function pointer is enough because the lambdas in the table
  // capture nothing; the diff is passed as well for the case that invalidates it.
  void (*change)(Screen&, ScreenDiff&);
  TerminalSize size;
  bool repaint;
  std::vector<Span> runs;
};

void PrintTo(const DiffCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenDiffTest : public testing::TestWithParam<DiffCase> {};

TEST_P(ScreenDiffTest, GivesTheCellsThatDifferFromWhatTheDisplayShows) {
  const DiffCase& c = GetParam();
  Screen screen;
  DrawProgress(screen);
  ScreenDiff diff;
  // Called for its effect alone: the diff now takes the progress screen at this size as what the
  // display shows.
  if (c.painted) diff.Changes(screen, *c.painted);
  if (c.change) c.change(screen, diff);
  const ScreenChanges changes = diff.Changes(screen, c.size);
  EXPECT_EQ(changes.repaint, c.repaint);
  EXPECT_EQ(SpansOf(changes), c.runs);
  EXPECT_TRUE(HoldTheScreensCells(changes, screen));
  // Neither screen nor size has changed since the call above, so any run here would mean that the
  // diff did not record what it gave.
  const ScreenChanges again = diff.Changes(screen, c.size);
  EXPECT_FALSE(again.repaint);
  EXPECT_EQ(SpansOf(again), std::vector<Span>{}) << "what was given is what the display shows";
}

INSTANTIATE_TEST_SUITE_P(
    ScreenDiff, ScreenDiffTest,
    testing::Values(
        DiffCase{"FirstPaint", std::nullopt, nullptr, kStandard, true, WholeRows(25, 80)},
        DiffCase{"FirstPaintOfASmallerDisplay", std::nullopt, nullptr, kSmaller, true,
                 WholeRows(10, 40)},
        DiffCase{"FirstPaintOfALargerDisplay", std::nullopt, nullptr, kLarger, true,
                 WholeRows(25, 80)},
        DiffCase{"NothingChanged", kStandard, nullptr, kStandard, false, {}},
        DiffCase{"TheSameCellsWrittenAgain",
                 kStandard,
                 [](Screen& screen, ScreenDiff&) {
                   ASSERT_TRUE(screen.SetColours(15, 1));
                   PrintAt(screen, 9, 30, "Fixing");
                   ASSERT_TRUE(screen.MoveCursor(20, 5));  // the cursor is no cell
                 },
                 kStandard,
                 false,
                 {}},
        DiffCase{"ChangedAndChangedBack",
                 kStandard,
                 [](Screen& screen, ScreenDiff&) {
                   // Puts back a copy of the whole screen, which shows that the diff compares
                   // contents at the time of the call and does not log writes.
                   const Screen before = screen;
                   PrintAt(screen, 13, 2, "  ");
                   screen = before;
                 },
                 kStandard,
                 false,
                 {}},
        DiffCase{"OneCell",
                 kStandard,
                 [](Screen& screen, ScreenDiff&) { PrintAt(screen, 12, 40, "Q"); },
                 kStandard,
                 false,
                 {{12, 40, 1}}},
        DiffCase{"AdjacentCellsAreOneRun",
                 kStandard,
                 [](Screen& screen, ScreenDiff&) { PrintAt(screen, 20, 1, "xyz"); },
                 kStandard,
                 false,
                 {{20, 1, 3}}},
        DiffCase{"UnchangedCellsEndARun",
                 kStandard,
                 [](Screen& screen, ScreenDiff&) {
                   PrintAt(screen, 13, 4, "x");
                   PrintAt(screen, 13, 10, "yy");
                   // This is the screen's last cell. The expected single-cell run also shows that
                   // writing it does not scroll the screen, which would change many more.
                   PrintAt(screen, 25, 80, "z");
                 },
                 kStandard,
                 false,
                 {{13, 4, 1}, {13, 10, 2}, {25, 80, 1}}},
        DiffCase{"ARunEndsWithItsRow",
                 kStandard,
                 [](Screen& screen, ScreenDiff&) { PrintAt(screen, 20, 1, std::string(85, 'x')); },
                 kStandard,
                 false,
                 {{20, 1, 80}, {21, 1, 5}}},
        DiffCase{"ChangesBeyondASmallerDisplay",
                 kSmaller,
                 [](Screen& screen, ScreenDiff&) {
                   PrintAt(screen, 20, 10, "x");
                   PrintAt(screen, 5, 50, "x");
                   // Six letters from column 38 reach column 43, but the display ends at 40, so
                   // three cells remain. The two writes before this one lie wholly outside its 10
                   // rows and 40 columns.
                   PrintAt(screen, 5, 38, "abcdef");
                 },
                 kSmaller,
                 false,
                 {{5, 38, 3}}},
        DiffCase{"Invalidated", kStandard, [](Screen&, ScreenDiff& diff) { diff.Invalidate(); },
                 kStandard, true, WholeRows(25, 80)},
        DiffCase{"ANewSize", kStandard, nullptr, kShorter, true, WholeRows(24, 80)},
        DiffCase{"ClearedAndDrawnAgain", kStandard, DrawAgain, kStandard, false, {}},
        DiffCase{"ClearedAndDrawnAgainOnALargerDisplay", kLarger, DrawAgain, kLarger, false, {}},
        DiffCase{"ClearedAndDrawnAgainOnAShorterDisplay", kShorter, DrawAgain, kShorter, false, {}},
        // Around the screen a larger display shows the clearing colour, which only a
        // repaint changes; within 80x25 the cells themselves bring the new colours.
        DiffCase{"ClearedInOtherColoursOnALargerDisplay", kLarger, ClearInOtherColours, kLarger,
                 true, WholeRows(25, 80)},
        DiffCase{"ClearedInOtherColoursOnAWiderDisplay", kWider, ClearInOtherColours, kWider, true,
                 WholeRows(25, 80)},
        DiffCase{"ClearedInOtherColoursOnTheScreensSize", kStandard, ClearInOtherColours, kStandard,
                 false, WholeRows(25, 80)},
        DiffCase{"ClearedInTheSameColoursOnALargerDisplay",
                 kLarger,
                 [](Screen& screen, ScreenDiff&) {
                   ASSERT_TRUE(screen.SetColours(15, 1));
                   screen.ClearScreen();
                   // Only the title is drawn again, so the runs left are the cells that the first
                   // drawing had filled and the clearing emptied.
                   PrintAt(screen, 9, 30, "Fixing File Database");
                 },
                 kLarger,
                 false,
                 {{12, 1, 5}, {13, 2, 4}}}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

class ScreenDiffEmptyTest : public testing::TestWithParam<TerminalSize> {};

TEST_P(ScreenDiffEmptyTest, ADisplayWithoutRoomGetsNothingAndTheNextPaintRepaints) {
  Screen screen;
  DrawProgress(screen);
  ScreenDiff diff;
  diff.Changes(screen, kStandard);
  // Makes a change that would be due on a display with room, so that the empty result below comes
  // from the size.
  PrintAt(screen, 1, 1, "x");
  const ScreenChanges none = diff.Changes(screen, GetParam());
  EXPECT_FALSE(none.repaint);
  EXPECT_TRUE(none.runs.empty());
  // The size equals that of the first paint, yet a full repaint is due: the call without room in
  // between must have made the diff forget what was shown.
  EXPECT_TRUE(diff.Changes(screen, kStandard).repaint);
}

INSTANTIATE_TEST_SUITE_P(ScreenDiff, ScreenDiffEmptyTest,
                         testing::Values(TerminalSize{0, 0}, TerminalSize{0, 80},
                                         TerminalSize{25, 0}, TerminalSize{-1, -1}),
                         [](const testing::TestParamInfo<TerminalSize>& info) {
                           // A minus sign is not allowed in a test name, so the sizes with -1
                           // cannot be turned into text directly.
                           return NumberName(info.param.rows) + "x" +
                                  NumberName(info.param.columns);
                         });

TEST(CursorCellTest, StandsOnTheScreensCursorAsFarAsTheDisplayReaches) {
  struct CursorCase {
    int row;
    int column;
    TerminalSize size;
    std::optional<CursorCell> cell;
  };
  // Row and column are limited separately: on 20 by 60, the cursor at 25, 40 moves to row 20 and
  // keeps its column, while 10, 70 keeps its row and moves to column 60. Without rows there is no
  // cell at all.
  const CursorCase cases[] = {
      {1, 1, kStandard, CursorCell{1, 1}},     {24, 81, kStandard, CursorCell{24, 80}},
      {25, 40, {20, 60}, CursorCell{20, 40}},  {10, 70, {20, 60}, CursorCell{10, 60}},
      {10, 10, {30, 100}, CursorCell{10, 10}}, {10, 10, {0, 80}, std::nullopt},
  };
  for (const CursorCase& c : cases) {
    Screen screen;
    // Column 81 is where the cursor waits after a full row, so the case gets there by printing 80
    // characters from column 1.
    if (c.column == Screen::kColumns + 1) {
      ASSERT_TRUE(screen.MoveCursor(c.row, 1));
      screen.PrintText(std::string(Screen::kColumns, 'x'), false);
    } else {
      ASSERT_TRUE(screen.MoveCursor(c.row, c.column));
    }
    // Makes sure the setup reached the intended column before the result is judged.
    ASSERT_EQ(screen.CursorColumn(), c.column);
    EXPECT_EQ(CursorCellOf(screen, c.size), c.cell) << "row " << c.row << " column " << c.column;
  }
}

}  // namespace
}  // namespace fdbutil
