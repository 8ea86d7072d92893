#include "conversion/frame_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace fdbutil {
namespace {

using Pair = std::pair<float, float>;

// Scale, top border with ticks, bar track, bottom border, end mark.
const std::vector<Pair> kExpectedPairs = {
    {1, 32},  {1, 48},   {1, 37},   {17, 32},  {1, 50},    {1, 53},   {1, 37},  {16, 32},
    {1, 53},  {1, 48},   {1, 37},   {15, 32},  {1, 55},    {1, 53},   {1, 37},  {16, 32},
    {1, 49},  {2, 48},   {1, 37},   {1, 201},  {1, 207},   {19, 205}, {1, 207}, {18, 205},
    {1, 207}, {17, 205}, {1, 207},  {19, 205}, {1, 207},   {1, 187},  {1, 186}, {78, 176},
    {1, 186}, {1, 200},  {78, 205}, {1, 188},  {999, 999},
};

std::vector<Pair> ReadAllPairs(FrameTableReader& reader) {
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < kExpectedPairs.size(); ++i) {
    const float count = reader.Read();
    const float code = reader.Read();
    pairs.emplace_back(count, code);
  }
  return pairs;
}

TEST(FrameTableReader, ReadsThe37PairsAcrossTheFourLines) {
  FrameTableReader reader;
  EXPECT_EQ(ReadAllPairs(reader), kExpectedPairs);
}

TEST(FrameTableReader, EveryNewReaderStartsAtTheFirstNumber) {
  FrameTableReader first;
  ReadAllPairs(first);
  FrameTableReader second;
  EXPECT_EQ(ReadAllPairs(second), kExpectedPairs);
}

TEST(FrameTableReaderDeathTest, ReadingPastTheEndMarkIsOutOfData) {
  FrameTableReader reader;
  ReadAllPairs(reader);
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
