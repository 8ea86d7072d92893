#include "console/cell_painter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "support/progress_cells.h"

namespace fdbutil {
namespace {

// The size of the screen itself, so that a window of this size has no cells around it.
constexpr TerminalSize kStandard{25, 80};

// The cells of `rows` whole rows of `columns`.
std::size_t CellCount(int rows, int columns) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

// A console window of cells that takes the blocks as the console takes them; it starts with
// cells that no paint writes.
class CellWindow {
 public:
  // The filler differs from the cells the tests expect, so a cell that the painter leaves out
  // makes Shows fail.
  explicit CellWindow(TerminalSize size)
      : size_(size), cells_(CellCount(size.rows, size.columns), ConsoleCell{u'?', 0xFF}) {}

  // Writes the blocks and counts the cells written; false for a block outside the window.
  bool Take(const CellFrame& frame) {
    // Starts again with each frame, so Written tells of the latest frame alone.
    written_ = 0;
    for (const CellBlock& block : frame.blocks) {
      // Positions count from 1, so a block ends at its start plus its length minus 1: one cell at
      // column 80 ends at 80 and fits a window of 80, two cells would end at 81. The cell count is
      // checked too, because the copy below indexes by it.
      if (block.row < 1 || block.column < 1 || block.row + block.rows - 1 > size_.rows ||
          block.column + block.columns - 1 > size_.columns ||
          block.cells.size() != CellCount(block.rows, block.columns)) {
        return false;
      }
      for (int row = 0; row < block.rows; ++row) {
        for (int column = 0; column < block.columns; ++column) {
          // CellCount serves as an offset here, the cells of the rows above: in a block 7 columns
          // wide, row 2 and column 3, both from 0, are cell 17.
          Cell(block.row + row, block.column + column) =
              block.cells[CellCount(row, block.columns) + static_cast<std::size_t>(column)];
          ++written_;
        }
      }
    }
    return true;
  }

  // Turns positions from 1 into an index from 0: in 80 columns, row 2 column 1 is index 80.
  // Nothing is checked here, so the position has to lie inside the window.
  ConsoleCell& Cell(int row, int column) {
    return cells_[CellCount(row - 1, size_.columns) + static_cast<std::size_t>(column - 1)];
  }
  int Written() const { return written_; }

  // Every cell of the window: the screen's where it reaches, blanks in `around` elsewhere.
  testing::AssertionResult Shows(const Screen& screen, std::uint8_t around) {
    for (int row = 1; row <= size_.rows; ++row) {
      for (int column = 1; column <= size_.columns; ++column) {
        // Decides whether the screen may be asked at all: At is called only for positions inside
        // it.
        const bool onScreen = row <= Screen::kRows && column <= Screen::kColumns;
        const ConsoleCell expected =
            onScreen ? ConsoleCellOf(screen.At(row, column)) : ConsoleCell{u' ', around};
        if (Cell(row, column) != expected) {
          return testing::AssertionFailure()
                 << "row " << row << " column " << column << " holds U+" << std::hex
                 << static_cast<int>(Cell(row, column).character) << " in "
                 << Cell(row, column).attribute << ", not U+"
                 << static_cast<int>(expected.character) << " in " << expected.attribute;
        }
      }
    }
    return testing::AssertionSuccess();
  }

 private:
  TerminalSize size_;
  std::vector<ConsoleCell> cells_;
  int written_ = 0;
};

TEST(ConsoleCellTest, ShowsTheCodePageGlyphAndKeepsTheAttribute) {
  struct GlyphCase {
    std::uint8_t code;
    std::uint8_t attribute;
    ConsoleCell cell;
  };
  // The codes 0x00 and 0xFF both look empty but stay different cells, a blank and a no-break
  // space.
  const GlyphCase cases[] = {
      {'A', 0x1F, {u'A', 0x1F}},
      {0x00, 0x07, {u' ', 0x07}},
      {0xC9, 0x1F, {u'\u2554', 0x1F}},
      {0xB2, 0x1E, {u'\u2593', 0x1E}},
      {0xB0, 0x1E, {u'\u2591', 0x1E}},
      {0x01, 0x07, {u'\u263a', 0x07}},
      {0xFE, 0x4E, {u'\u25a0', 0x4E}},
      {0xFF, 0x07, {u'\u00a0', 0x07}},
      // Bit 7, the PC's blink, gives the console's bright background.
      {'x', 0x9F, {u'x', 0x9F}},
  };
  for (const GlyphCase& c : cases) {
    // The code is widened to int, as a byte would be printed as a character.
    EXPECT_EQ(ConsoleCellOf({c.code, c.attribute}), c.cell) << "code " << int{c.code};
  }
}

// GoogleTest makes a new fixture for each test, so the first paint of a test finds a painter
// without a memory.
class CellPainterTest : public testing::Test {
 protected:
  CellFrame PaintOnto(CellWindow& window, TerminalSize size = kStandard) {
    CellFrame frame = painter_.Paint(screen_, size);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(window.Take(frame));
    return frame;
  }

  Screen screen_;
  CellPainter painter_;
  CellWindow window_{kStandard};
};

TEST_F(CellPainterTest, FirstPaintWritesTheWholeScreenInOneBlock) {
  DrawProgress(screen_);
  const CellFrame frame = PaintOnto(window_);
  EXPECT_TRUE(frame.repaint);
  ASSERT_EQ(frame.blocks.size(), 1U);
  EXPECT_EQ(window_.Written(), Screen::kRows * Screen::kColumns);
  EXPECT_TRUE(window_.Shows(screen_, 0x1F));
  // Shows takes its expected cells from ConsoleCellOf, so it would not notice a wrong translation;
  // these two cells are spelt out for that reason.
  EXPECT_EQ(window_.Cell(12, 1), (ConsoleCell{u'\u2554', 0x1F}));
  EXPECT_EQ(window_.Cell(13, 2), (ConsoleCell{u'\u2593', 0x1E}));
}

// Two cells changed in one row, one in another: each row from its first to its last change.
TEST_F(CellPainterTest, WritesEachChangedRowFromItsFirstToItsLastChange) {
  DrawProgress(screen_);
  PaintOnto(window_);
  ASSERT_TRUE(screen_.MoveCursor(13, 4));
  screen_.PrintText("\xb2", false);
  ASSERT_TRUE(screen_.MoveCursor(13, 10));
  screen_.PrintText("\xb2", false);
  // The last cell of the screen: if printing there scrolled the screen, other rows would change
  // and there would be more than two blocks.
  ASSERT_TRUE(screen_.MoveCursor(25, 80));
  screen_.PrintText("x", false);
  const CellFrame frame = PaintOnto(window_);
  EXPECT_FALSE(frame.repaint);
  ASSERT_EQ(frame.blocks.size(), 2U);
  EXPECT_EQ(frame.blocks[0].row, 13);
  EXPECT_EQ(frame.blocks[0].column, 4);
  // From column 4 to column 10 is 7 cells, the unchanged ones between included; with the single
  // cell of row 25 that makes the 8 written.
  EXPECT_EQ(frame.blocks[0].columns, 7);
  EXPECT_EQ(frame.blocks[1].row, 25);
  EXPECT_EQ(frame.blocks[1].column, 80);
  EXPECT_EQ(window_.Written(), 8);
  EXPECT_TRUE(window_.Shows(screen_, 0x1F));
}

// Windows of other sizes: the screen as far as it fits, blanks in the clearing colour around
// it, and a repaint whenever the size changes.
struct SizeCase {
  const char* name;
  TerminalSize size;
};

// GoogleTest finds this function by its name and the argument's namespace, and shows the case's
// name in its messages.
void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.name;
}

class CellPainterSizeTest : public CellPainterTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(CellPainterSizeTest, ShowsWhatFitsAndRepaintsAtANewSize) {
  const TerminalSize size = GetParam().size;
  DrawProgress(screen_);
  CellWindow window(size);
  // Gives the painter a memory of the standard size first, so that the repaint that follows comes
  // from the new size and not from a first paint.
  PaintOnto(window_);
  const CellFrame frame = PaintOnto(window, size);
  EXPECT_TRUE(frame.repaint);
  // The blanks around the screen count as well: the window of 30 by 100 takes 3000 cells.
  EXPECT_EQ(window.Written(), size.rows * size.columns);
  EXPECT_TRUE(window.Shows(screen_, 0x1F));
  // In the window of one cell this change lies outside, and Take would refuse a block for it.
  ASSERT_TRUE(screen_.MoveCursor(13, 3));
  screen_.PrintText("\xdb", false);
  EXPECT_FALSE(PaintOnto(window, size).repaint);
  EXPECT_TRUE(window.Shows(screen_, 0x1F));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CellPainterSizeTest,
                         testing::Values(SizeCase{"Smaller", {20, 60}},
                                         SizeCase{"Larger", {30, 100}},
                                         SizeCase{"Wider", {25, 132}}, SizeCase{"OneCell", {1, 1}}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           // The name becomes part of the test's name, so it has to be unique and
                           // made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST_F(CellPainterTest, LargerWindowRepaintsWhenTheClearingColourChanges) {
  constexpr TerminalSize kLarger{30, 100};
  CellWindow window(kLarger);
  DrawProgress(screen_);
  PaintOnto(window, kLarger);
  ASSERT_TRUE(screen_.SetColours(7, 0));
  screen_.ClearScreen();
  // The 1000 cells around the screen's 2000 change from 0x1F to 0x07 too, and no cell of the
  // screen stands for them.
  EXPECT_TRUE(PaintOnto(window, kLarger).repaint);
  EXPECT_TRUE(window.Shows(screen_, 0x07));
}

}  // namespace
}  // namespace fdbutil
