/*
 * Checks narrowing to single precision and division, including the inputs that end the process.
 * Ordinary results are compared directly. Each fault runs in the child process of EXPECT_EXIT,
 * because the call exits with a code instead of returning.
 */
#include "lifecycle/float_exceptions.h"

#include <gtest/gtest.h>

#include <limits>

namespace fdbutil {
namespace {

TEST(StoreSingle, RoundsToNearestSinglePrecisionTiesToEven) {
  // Above 2^24 single precision holds even numbers only. 16777217 is midway between 16777216 and
  // 16777218 and goes down to the even significand; 16777219 goes up to 16777220.
  EXPECT_EQ(StoreSingle(16777216.0L + 1), 16777216.0f);
  EXPECT_EQ(StoreSingle(16777216.0L + 3), 16777220.0f);
  EXPECT_EQ(StoreSingle(0.1L), 0.1f);
}

TEST(StoreSingle, UnderflowPassesSilently) {
  EXPECT_EQ(StoreSingle(1e-50L), 0.0f);
}

TEST(Quotient, KeepsTheWideProductUntilStored) {
  // 3072 * 78 / 10240 = 23.4: the quotient is rounded only once, when stored.
  EXPECT_EQ(Quotient(3072.0L * 78, 10240), 23.4f);
}

struct FaultCase {
  const char* name;
  long double dividend;
  long double divisor;
  int code;
};

class QuotientFaultDeathTest : public testing::TestWithParam<FaultCase> {};

TEST_P(QuotientFaultDeathTest, FailsWithItsCode) {
  const FaultCase& c = GetParam();
  EXPECT_EXIT(Quotient(c.dividend, c.divisor), testing::ExitedWithCode(c.code), "");
}

// Zero over zero gives 6, but any other dividend over zero gives 11. The last row divides without
// trouble to 1e60, then fails because that exceeds the single-precision maximum of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Table, QuotientFaultDeathTest,
                         testing::Values(FaultCase{"ZeroByZeroIsInvalid", 0, 0, 6},
                                         FaultCase{"NonZeroByZero", 2048, 0, 11},
                                         FaultCase{"NegativeByZero", -1, 0, 11},
                                         FaultCase{"TooLargeForSingle", 1e30L, 1e-30L, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreSingleDeathTest, OverflowAndUndefinedValuesFail) {
  EXPECT_EXIT(StoreSingle(1e39L), testing::ExitedWithCode(6), "");
  EXPECT_EXIT(StoreSingle(std::numeric_limits<long double>::quiet_NaN()),
              testing::ExitedWithCode(6), "");
  EXPECT_EXIT(StoreSingle(std::numeric_limits<long double>::infinity()), testing::ExitedWithCode(6),
              "");
}

}  // namespace
}  // namespace fdbutil
