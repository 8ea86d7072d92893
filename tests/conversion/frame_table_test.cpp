/*
 * Checks the number table behind the frame and the text its pairs become. FrameTableReader hands
 * out one number per Read, count before code, and PairText turns the two into a run of one
 * character. The end mark stands where a count would.
 */
#include "conversion/frame_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/screen.h"

namespace fdbutil {
namespace {

using Pair = std::pair<float, float>;

// The pairs up to the end mark, which is left unread; what they draw is checked as drawn, row
// by row, in progress_display_test.cpp.
std::vector<Pair> PairsUpToTheEnd(FrameTableReader& reader) {
  std::vector<Pair> pairs;
  for (;;) {
    const float count = reader.Read();
    const float code = reader.Read();
    // The code is read before this test, so the end mark uses up two numbers and the next Read is
    // already past it.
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
  // Made once the first is used up: a shared position would leave it nothing to read.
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
  // A plain literal would end at the zero byte and compare as empty.
  EXPECT_EQ(PairText(1, 0), std::string(1, '\0'));
}

TEST(PairTextDeathTest, CountOrCodeOutOfRangeIsAnIllegalFunctionCall) {
  EXPECT_EXIT(PairText(-1, 65), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(PairText(1, 256), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(PairText(1, -1), testing::ExitedWithCode(5), "");
}

}  // namespace
}  // namespace fdbutil
