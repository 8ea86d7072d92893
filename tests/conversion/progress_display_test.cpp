#include "conversion/progress_display.h"

#include <gtest/gtest.h>

#include <string>

namespace fdbutil {
namespace {

constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kYellowOnBlue = 0x1E;
constexpr char kBar = '\xB2';
constexpr char kTrack = '\xB0';

std::string Repeated(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}

std::string Blanks(int count) {
  return Repeated(' ', count);
}

// The four frame rows as they must look, built from their description rather than the table.
std::string ScaleRow() {
  return " 0%" + Blanks(17) + "25%" + Blanks(16) + "50%" + Blanks(15) + "75%" + Blanks(16) + "100%";
}

std::string TopBorderRow() {
  std::string row = "\xC9" + Repeated('\xCD', 78) + "\xBB";
  for (int column : {2, 22, 41, 59, 79}) row[column - 1] = '\xCF';
  return row;
}

std::string TrackRow(int barCells) {
  return "\xBA" + Repeated(kBar, barCells) + Repeated(kTrack, 78 - barCells) + "\xBA";
}

std::string BottomBorderRow() {
  return "\xC8" + Repeated('\xCD', 78) + "\xBC";
}

class ProgressDisplayTest : public testing::Test {
 protected:
  // Output that goes nowhere: the screen model is what these tests look at.
  TextConsole console_{ConsoleStreams{-1, -1, false, false}};
  ProgramState state_;

  const Screen& screen() const { return console_.screen(); }

  void Draw(float bytesDone, float fileLength) {
    state_.bytesDone = bytesDone;
    state_.fileLength = fileLength;
    DrawProgressFrame(state_, console_);
  }

  void Update(float bytesDone) {
    state_.bytesDone = bytesDone;
    UpdateProgressBar(state_, console_);
  }

  void ExpectTrack(int barCells) {
    EXPECT_EQ(screen().RowCodes(13), TrackRow(barCells));
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const bool bar = column >= 2 && column <= barCells + 1;
      EXPECT_EQ(screen().At(13, column).attribute, bar ? kYellowOnBlue : kWhiteOnBlue)
          << "column " << column;
    }
  }
};

TEST_F(ProgressDisplayTest, DrawsTitleScaleAndFrameOnAClearedBlueScreen) {
  Draw(0, 10240);
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string expected = Blanks(80);
    if (row == 9) expected = Blanks(29) + "Fixing File Database" + Blanks(31);
    if (row == 11) expected = ScaleRow();
    if (row == 12) expected = TopBorderRow();
    if (row == 13) expected = TrackRow(0);
    if (row == 14) expected = BottomBorderRow();
    EXPECT_EQ(screen().RowCodes(row), expected) << "row " << row;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      EXPECT_EQ(screen().At(row, column).attribute, kWhiteOnBlue) << row << "," << column;
    }
  }
  EXPECT_EQ(state_.lineText, "Fixing File Database");
  EXPECT_EQ(state_.choice, 999);
  EXPECT_EQ(state_.frameCode, 999);
}

TEST_F(ProgressDisplayTest, LeavesYellowOnBlueAndTheCursorBehindTheBar) {
  Draw(0, 10240);
  EXPECT_EQ(screen().Attribute(), kYellowOnBlue);
  EXPECT_EQ(screen().CursorRow(), 13);
  EXPECT_EQ(screen().CursorColumn(), 2);
  Update(5120);
  EXPECT_EQ(screen().CursorColumn(), 41);  // 39 cells
}

TEST_F(ProgressDisplayTest, GrowsBlockByBlockOverATenBlockFile) {
  Draw(0, 10240);
  ExpectTrack(0);
  const int expectedCells[] = {16, 23, 31, 39, 47, 55, 62, 70, 78, 78, 78};
  float blockNumber = 1;
  for (int cells : expectedCells) {
    blockNumber += 1;
    Update(blockNumber * 1024);
    SCOPED_TRACE(testing::Message() << "block number " << blockNumber);
    ExpectTrack(cells);
  }
}

struct BarCase {
  const char* name;
  float bytesDone;
  float fileLength;
  float barLength;
  int cells;
};

class BarLengthTest : public ProgressDisplayTest, public testing::WithParamInterface<BarCase> {};

TEST_P(BarLengthTest, StoresTheLengthAndDrawsItsRoundedCells) {
  const BarCase& c = GetParam();
  Draw(0, c.fileLength);
  Update(c.bytesDone);
  EXPECT_EQ(state_.barLength, c.barLength);
  ExpectTrack(c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BarLengthTest,
    testing::Values(BarCase{"NothingDone", 0, 10240, 0, 0},
                    BarCase{"QuotientRoundedOnceWhenStored", 2048, 10240, 15.6f, 16},
                    BarCase{"HalfRoundsDownToEven", 1, 156, 0.5f, 0},
                    BarCase{"HalfRoundsUpToEven", 3, 156, 1.5f, 2},
                    BarCase{"HalfBelowTheEndRoundsToFull", 155, 156, 77.5f, 78},
                    BarCase{"Exactly78StaysAndFills", 780, 780, 78, 78},
                    BarCase{"JustOver78IsCapped", 784, 780, 78, 78},
                    BarCase{"FarOverIsCapped", 12288, 1000, 78, 78},
                    BarCase{"EmptyFileIsFull", 0, 0, 78, 78},
                    BarCase{"EmptyFileOnALaterPassIsFull", 2048, 0, 78, 78}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressDisplayTest, AShorterBarNeverErasesALongerOne) {
  Draw(0, 10240);
  Update(10240);
  Update(2048);
  ExpectTrack(78);
  EXPECT_EQ(state_.barLength, 15.6f);
  EXPECT_EQ(screen().CursorColumn(), 18);
}

TEST_F(ProgressDisplayTest, EmptyFileDrawsTheFrameWithAFullBar) {
  Draw(0, 0);
  EXPECT_EQ(screen().RowCodes(12), TopBorderRow());
  ExpectTrack(78);
  EXPECT_EQ(screen().RowCodes(14), BottomBorderRow());
}

TEST_F(ProgressDisplayTest, ALaterPassStartsWithTheCarriedBytesDone) {
  Draw(0, 10240);
  Update(12288);
  Draw(state_.bytesDone, 10240);  // the next pass over the same file
  EXPECT_EQ(screen().RowCodes(11), ScaleRow());
  EXPECT_EQ(screen().RowCodes(12), TopBorderRow());
  ExpectTrack(78);
  EXPECT_EQ(screen().RowCodes(14), BottomBorderRow());

  Draw(12288, 1024000);  // the file has grown: the carried value gives a short first bar
  ExpectTrack(1);
}

}  // namespace
}  // namespace fdbutil
