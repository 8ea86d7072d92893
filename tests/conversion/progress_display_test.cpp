#include "conversion/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "conversion/block_file.h"
#include "numbers/float_exceptions.h"
#include "numbers/round_to_integer.h"
#include "support/file_bytes.h"
#include "support/screen_rows.h"
#include "support/temporary_directory.h"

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
    EXPECT_EQ(RowCodes(screen(), 13), TrackRow(barCells));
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
    EXPECT_EQ(RowCodes(screen(), row), expected) << "row " << row;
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
  EXPECT_EQ(RowCodes(screen(), 12), TopBorderRow());
  ExpectTrack(78);
  EXPECT_EQ(RowCodes(screen(), 14), BottomBorderRow());
}

TEST_F(ProgressDisplayTest, ALaterPassStartsWithTheCarriedBytesDone) {
  Draw(0, 10240);
  Update(12288);
  Draw(state_.bytesDone, 10240);  // the next pass over the same file
  EXPECT_EQ(RowCodes(screen(), 11), ScaleRow());
  EXPECT_EQ(RowCodes(screen(), 12), TopBorderRow());
  ExpectTrack(78);
  EXPECT_EQ(RowCodes(screen(), 14), BottomBorderRow());

  Draw(12288, 1024000);  // the file has grown: the carried value gives a short first bar
  ExpectTrack(1);
}

// The bar of a pass, against the rule itself: the cells that UpdateProgressBar draws for
// `bytesDone`.
int RuleCells(float bytesDone, float fileLength) {
  return RoundToInteger(BarLength(bytesDone, fileLength));
}

// The next block of a pass, as ConvertBlocks counts it: the bar is updated for the block
// number after each block read.
void NextBlock(ProgramState& state) {
  state.blockNumber = StoreSingle(static_cast<long double>(state.blockNumber) + 1);
  state.bytesDone = StoreSingle(static_cast<long double>(state.blockNumber) * kBlockLength);
}

// The blocks that a pass over `length` bytes reads, the one that finds the end included.
int BlocksRead(std::int64_t length) {
  return static_cast<int>(length / kBlockLength) + 1;
}

// A console whose redirected output goes to a file, which the test reads back whole.
class OutputFile {
 public:
  explicit OutputFile(std::string name)
      : name_(std::move(name)),
        handle_(open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
        console_(ConsoleStreams{-1, handle_, false, false}) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { close(handle_); }

  TextConsole& console() { return console_; }
  std::string Bytes() {
    console_.Flush();
    return ReadBytes(name_);
  }

 private:
  std::string name_;
  int handle_;
  TextConsole console_;
};

struct PassCase {
  float fileLength;
  int blocksRead;
};

// Runs the same passes with PassProgress and with the bar drawn anew for every block, side by
// side, each with its own state and output.
class PassProgressTest : public testing::Test {
 protected:
  void RunPasses(const std::vector<PassCase>& passes) {
    for (const PassCase& pass : passes) {
      for (ProgramState* state : {&quickState_, &drawnState_}) {
        state->fileLength = pass.fileLength;
        state->blockNumber = 1;
      }
      PassProgress bar(quickState_, quick_.console());
      DrawProgressFrame(drawnState_, drawn_.console());
      for (int read = 1; read <= pass.blocksRead; ++read) {
        NextBlock(quickState_);
        NextBlock(drawnState_);
        bar.Update();
        UpdateProgressBar(drawnState_, drawn_.console());
        ASSERT_EQ(quick_.console().screen().CursorColumn(),
                  drawn_.console().screen().CursorColumn())
            << "length " << pass.fileLength << ", block " << read;
      }
    }
    EXPECT_EQ(quickState_.bytesDone, drawnState_.bytesDone);
    for (int column = 1; column <= Screen::kColumns; ++column) {
      EXPECT_EQ(quick_.console().screen().At(13, column), drawn_.console().screen().At(13, column))
          << column;
    }
    EXPECT_EQ(quick_.Bytes(), drawn_.Bytes());
  }

  TemporaryDirectory directory_;
  OutputFile quick_{"quick"};
  OutputFile drawn_{"drawn"};
  ProgramState quickState_;
  ProgramState drawnState_;
};

TEST_F(PassProgressTest, OnePassShowsAndPrintsTheBarOfEveryBlock) {
  RunPasses({{10240, 11}});
}

// The empty database has a full bar from the start; a pass after one of a larger file
// starts with the carried bytesDone, a full bar, before its first block.
TEST_F(PassProgressTest, RepeatedPassesCarryBytesDoneOver) {
  RunPasses({{10240, 11},
             {10240, 11},
             {1024000, 1001},
             {0, 1},
             {0, 1},
             {159744, 157},
             {3000, 3},
             {4.0e6F, BlocksRead(4'000'000)}});
}

TEST_F(PassProgressTest, TheEmptyDatabaseHasAFullBar) {
  RunPasses({{0, 1}});
  EXPECT_EQ(quick_.console().screen().CursorColumn(), 80);
}

// Every length up to 128 KiB, block by block, the bar of each block against the rule.
TEST(PassProgressSweepTest, EveryLengthUpTo128KiBBlockByBlock) {
  TextConsole console{ConsoleStreams{-1, -1, false, false}};
  ProgramState state;
  for (std::int64_t length = 0; length <= std::int64_t{128} * 1024; ++length) {
    state.fileLength = static_cast<float>(length);
    state.blockNumber = 1;
    state.bytesDone = 0;
    PassProgress bar(state, console);
    for (int read = 1; read <= BlocksRead(length); ++read) {
      NextBlock(state);
      bar.Update();
      ASSERT_EQ(console.screen().CursorColumn(), 2 + RuleCells(state.bytesDone, state.fileLength))
          << "length " << length << ", block " << read;
    }
  }
}

// Over each stretch that BarGrowsFrom gives, the rule keeps the cell count: the length grows
// with bytesDone, so the last block before the bound having the count of the first proves
// every block in between. The bound may lie on the first block already; the count then
// changes within two blocks more, so a pass draws the bar no more than three times for each
// change of its count.
void ExpectStretchesHold(float fileLength, std::int64_t length) {
  // A pass reads no block beyond the last that a 32-bit position reaches.
  const std::int64_t blocks = std::min<std::int64_t>(BlocksRead(length), kLastBlockNumber + 1);
  const auto lastBytesDone = static_cast<float>((blocks + 1) * kBlockLength);
  float from = 2 * kBlockLength;
  while (from <= lastBytesDone) {
    const int cells = RuleCells(from, fileLength);
    const float below = BarGrowsFrom(cells, fileLength);
    const float lastBelow = std::ceil(below / kBlockLength) * kBlockLength - kBlockLength;
    const float last = std::max(from, std::min(lastBytesDone, lastBelow));
    ASSERT_EQ(RuleCells(last, fileLength), cells) << "length " << length << ", bytesDone " << last;
    const float changed = last + 3 * kBlockLength;
    if (changed <= lastBytesDone) {
      ASSERT_GT(RuleCells(changed, fileLength), cells)
          << "length " << length << ": the stretch from " << from << " ends early";
    }
    from = last + kBlockLength;
  }
}

// Every length up to 1 MiB, in four parts that run side by side.
class EveryLengthTest : public testing::TestWithParam<int> {};

TEST_P(EveryLengthTest, KeepsItsCountOverEachStretch) {
  constexpr std::int64_t kPart = std::int64_t{256} * 1024;
  for (std::int64_t length = GetParam() * kPart; length <= (GetParam() + 1) * kPart; ++length) {
    ExpectStretchesHold(static_cast<float>(length), length);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(UpTo1MiB, EveryLengthTest, testing::Range(0, 4),
                         [](const auto& info) { return "Quarter" + std::to_string(info.param); });

// Up to 4 GiB, where the length in single precision is rounded.
TEST(PassProgressSweepTest, RandomLengthsUpTo4GiBKeepTheirCountOverEachStretch) {
  std::mt19937_64 random(20240612);
  for (int round = 0; round < 3000; ++round) {
    const std::int64_t length = 1 + static_cast<std::int64_t>(random() % (std::int64_t{1} << 32));
    ExpectStretchesHold(StoreSingle(length), length);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Lengths at which some block's quotient is exactly a half, c + 1/2, which rounds to the even
// one of c and c + 1: the bar grows there for an odd c only.
std::vector<std::int64_t> LengthsWithAHalf() {
  std::vector<std::int64_t> lengths;
  // bytesDone 1024 k over 78 cells is c + 1/2 for the length 2 * 78 * 1024 k / (2c + 1).
  for (std::int64_t halves = 1; halves < std::int64_t{2} * 78; halves += 2) {
    for (std::int64_t k = 2; k < 4000; ++k) {
      const std::int64_t twice = k * 2 * 78 * kBlockLength;
      if (twice % halves == 0 && twice / halves > 1024 * k) lengths.push_back(twice / halves);
    }
  }
  // Beyond 2^24 bytes the length is rounded to single precision: the halves found by trying.
  std::mt19937_64 random(20240613);
  while (lengths.size() < 60000) {
    const double cells = static_cast<double>(random() % 78) + 0.5;
    const auto bytesDone = static_cast<float>((2 + random() % 4'000'000) * kBlockLength);
    const auto near = static_cast<std::int64_t>(bytesDone * 78.0 / cells);
    if (near > (std::int64_t{1} << 32)) continue;
    for (std::int64_t length = near - 300; length <= near + 300; ++length) {
      if (length > static_cast<std::int64_t>(bytesDone) &&
          BarLength(bytesDone, StoreSingle(length)) == cells) {
        lengths.push_back(length);
      }
    }
  }
  return lengths;
}

TEST(PassProgressSweepTest, LengthsWhereTheQuotientLandsOnAHalf) {
  const std::vector<std::int64_t> lengths = LengthsWithAHalf();
  TextConsole console{ConsoleStreams{-1, -1, false, false}};
  ProgramState state;
  int blockByBlock = 0;
  for (const std::int64_t length : lengths) {
    ExpectStretchesHold(StoreSingle(length), length);
    if (testing::Test::HasFatalFailure()) return;
    if (length > std::int64_t{4} * 1024 * 1024) continue;
    ++blockByBlock;
    state.fileLength = StoreSingle(length);
    state.blockNumber = 1;
    PassProgress bar(state, console);
    for (int read = 1; read <= BlocksRead(length); ++read) {
      NextBlock(state);
      bar.Update();
      ASSERT_EQ(console.screen().CursorColumn(), 2 + RuleCells(state.bytesDone, state.fileLength))
          << "length " << length << ", block " << read;
    }
  }
  EXPECT_GT(blockByBlock, 1000);
}

using Pair = std::pair<float, float>;

// The pairs up to the end mark, which is left unread; what they draw is checked as drawn, row
// by row, by DrawsTitleScaleAndFrameOnAClearedBlueScreen.
std::vector<Pair> PairsUpToTheEnd(FrameTableReader& reader) {
  std::vector<Pair> pairs;
  for (;;) {
    const float count = reader.Read();
    const float code = reader.Read();
    if (count == kFrameTableEnd) return pairs;
    pairs.emplace_back(count, code);
  }
}

TEST(FrameTableReader, ItsPairsFillTheFourRowsOfTheFrameExactly) {
  FrameTableReader reader;
  std::size_t cells = 0;
  for (const auto& [count, code] : PairsUpToTheEnd(reader)) cells += PairText(count, code).size();
  EXPECT_EQ(cells, std::size_t{4} * Screen::kColumns);
}

TEST(FrameTableReader, EveryNewReaderStartsAtTheFirstNumber) {
  FrameTableReader first;
  const std::vector<Pair> firstPairs = PairsUpToTheEnd(first);
  FrameTableReader second;
  EXPECT_EQ(PairsUpToTheEnd(second), firstPairs);
}

TEST(FrameTableReaderDeathTest, ReadingPastTheEndMarkIsOutOfData) {
  FrameTableReader reader;
  PairsUpToTheEnd(reader);
  EXPECT_EXIT(reader.Read(), testing::ExitedWithCode(4), "");
}

TEST(PairText, IsCountCopiesOfTheCharacter) {
  EXPECT_EQ(PairText(3, 205), "\xCD\xCD\xCD");
  EXPECT_EQ(PairText(0, 65), "");
  EXPECT_EQ(PairText(2.5f, 65), "AA");  // halves round to the even count
  EXPECT_EQ(PairText(1, 0), std::string(1, '\0'));
}

TEST(PairTextDeathTest, CountOrCodeOutOfRangeIsAnIllegalFunctionCall) {
  EXPECT_EXIT(PairText(-1, 65), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(PairText(1, 256), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(PairText(1, -1), testing::ExitedWithCode(5), "");
}

}  // namespace
}  // namespace fdbutil
