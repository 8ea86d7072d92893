/*
 * Checks rounding to 16-bit and 32-bit whole numbers, with halves going to the even neighbour.
 * Tables give the wide inputs their results, a sweep compares single-precision inputs with the
 * same values widened, and the death tests expect exit code 6 for whatever rounds out of range or
 * is not a number.
 */
#include "numbers/round_to_integer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fdbutil {
namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// The expected value has the width of the result, so one case type serves both the 16-bit and the
// 32-bit table.
template <typename Int>
struct RoundCase {
  long double value;
  Int whole;
};

TEST(RoundToIntegerTest, RoundsHalvesToEvenWithinRange) {
  // The range applies after rounding. -32768.5 is a tie that goes to the even -32768 and is
  // accepted, while 32767.5 would go to 32768 and is left to the death test.
  const RoundCase<std::int16_t> cases[] = {
      {0, 0},
      {-0.0L, 0},
      {0.5L, 0},
      {1.5L, 2},
      {2.5L, 2},
      {23.5L, 24},
      {34.5L, 34},
      {-0.5L, 0},
      {-1.5L, -2},
      {-2.5L, -2},
      {0.4999999L, 0},
      {0.5000001L, 1},
      {-0.5000001L, -1},
      {7.3L, 7},
      {-7.7L, -8},
      {32767.4L, 32767},
      {-32768.5L, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInteger(c.value), c.whole) << c.value;
}

TEST(RoundToLongTest, RoundsHalvesToEvenWithinRange) {
  const RoundCase<std::int32_t> cases[] = {
      {34.5L, 34},
      {-2.5L, -2},
      {40000.5L, 40000},
      {2147483647.4L, 2147483647},
      {-2147483648.5L, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToLong(c.value), c.whole) << c.value;
}

// Single-precision values, as the program's fields hold them, take a quicker way; it agrees
// with the wide one on every whole number, quarter and half of the 16-bit range and beyond.
TEST(RoundToIntegerTest, SinglePrecisionValuesRoundAsTheirWideValues) {
  // The sweep runs slightly past both 16-bit limits, so RoundToLong is also compared where
  // RoundToInteger has no result.
  for (int whole = -32770; whole <= 32769; ++whole) {
    for (const float fraction : {0.0f, 0.25f, 0.5f, 0.75f}) {
      const float value = static_cast<float>(whole) + fraction;
      const long double wide = value;
      // Outside these bounds RoundToInteger ends the process, which would stop the whole test
      // program. The lower bound is included and the upper one is not, because of where the two
      // ties go.
      if (wide >= -32768.5L && wide < 32767.5L) {
        EXPECT_EQ(RoundToInteger(value), RoundToInteger(wide)) << value;
      }
      EXPECT_EQ(RoundToLong(value), RoundToLong(wide)) << value;
    }
  }
  const float largest = 2147483520.0f;  // the largest single-precision value below 2^31
  EXPECT_EQ(RoundToLong(largest), 2147483520);
  EXPECT_EQ(RoundToLong(-2147483648.0f), -2147483647 - 1);
  // Just below 2^23 single precision still holds halves, so these are the largest ties it can
  // express: 8388606.5 goes down and 8388607.5 up, both to even.
  EXPECT_EQ(RoundToLong(8388606.5f), 8388606);
  EXPECT_EQ(RoundToLong(8388607.5f), 8388608);
}

TEST(RoundToIntegerDeathTest, OutOfRangeFailsWithOverflow) {
  for (const long double value :
       {32767.5L, 32768.0L, -32768.6L, -32769.0L, 1e30L, kInfinity, -kInfinity, kNaN}) {
    EXPECT_EXIT(RoundToInteger(value), testing::ExitedWithCode(6), "") << value;
  }
  for (const long double value : {2147483647.5L, -2147483648.6L, 1e30L, kInfinity, kNaN}) {
    EXPECT_EXIT(RoundToLong(value), testing::ExitedWithCode(6), "") << value;
  }
  EXPECT_EXIT(RoundToInteger(32767.5f), testing::ExitedWithCode(6), "");
  // Quarters are exact here, and -32768.75 is the first single-precision value below the tie at
  // -32768.5; it rounds to -32769.
  EXPECT_EXIT(RoundToInteger(-32768.75f), testing::ExitedWithCode(6), "");
  EXPECT_EXIT(RoundToInteger(std::numeric_limits<float>::quiet_NaN()), testing::ExitedWithCode(6),
              "");
  EXPECT_EXIT(RoundToLong(2147483648.0f), testing::ExitedWithCode(6), "");
  EXPECT_EXIT(RoundToLong(-std::numeric_limits<float>::infinity()), testing::ExitedWithCode(6), "");
  EXPECT_EXIT(RoundToLong(std::numeric_limits<float>::quiet_NaN()), testing::ExitedWithCode(6), "");
}

}  // namespace
}  // namespace fdbutil
