/*
 * Checks narrowing to single precision and division, with divisors that are ordinary, smaller than
 * 1, infinite or zero. Values that can be stored are compared directly. Faults end the process
 * with code 6 or 11, so the table of fault cases runs each call in a child process through
 * EXPECT_EXIT.
 */
#include "numbers/float_exceptions.h"

#include <gtest/gtest.h>

#include <limits>

namespace fdbutil {
namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

TEST(StoreSingle, RoundsToNearestSinglePrecisionTiesToEven) {
  EXPECT_EQ(StoreSingle(16777216.0L + 1), 16777216.0f);
  EXPECT_EQ(StoreSingle(16777216.0L + 3), 16777220.0f);
  EXPECT_EQ(StoreSingle(0.1L), 0.1f);
}

TEST(StoreSingle, UnderflowPassesSilently) {
  // 1e-50 is far below the smallest subnormal, about 1.4e-45, so it becomes zero without a fault.
  // Overflow, by contrast, ends the process.
  EXPECT_EQ(StoreSingle(1e-50L), 0.0f);
}

TEST(Quotient, KeepsTheWideProductUntilStored) {
  // 3072 * 78 / 10240 = 23.4: the quotient is rounded only once, when stored.
  EXPECT_EQ(Quotient(3072.0L * 78, 10240), 23.4f);
}

// Divisors below 1 in size, and infinite ones, on both sides of the quick way.
TEST(Quotient, SmallAndInfiniteDivisorsGiveTheirQuotients) {
  // A divisor below 1 makes the quotient larger than the dividend, so a small dividend alone does
  // not rule out overflow.
  EXPECT_EQ(Quotient(3, 0.5L), 6.0f);
  EXPECT_EQ(Quotient(-3, 0.25L), -12.0f);
  EXPECT_EQ(Quotient(1e-30L, 1e-10L), 1e-20f);
  EXPECT_EQ(Quotient(78, std::numeric_limits<long double>::infinity()), 0.0f);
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

// The rows fail at different stages. 1e39 over 1 is a valid wide quotient that is too large to
// store, while 1e4000 over 1e-4000 would be 1e8000, beyond even an 80-bit long double. NaN and
// infinity as dividends also end with 6, and 11 is left to a nonzero number over zero.
INSTANTIATE_TEST_SUITE_P(Table, QuotientFaultDeathTest,
                         testing::Values(FaultCase{"ZeroByZeroIsInvalid", 0, 0, 6},
                                         FaultCase{"NonZeroByZero", 2048, 0, 11},
                                         FaultCase{"NegativeByZero", -1, 0, 11},
                                         FaultCase{"TooLargeForSingle", 1e30L, 1e-30L, 6},
                                         FaultCase{"TooLargeForSingleOverOne", 1e39L, 1, 6},
                                         FaultCase{"NotANumberOverOne", kNaN, 1, 6},
                                         FaultCase{"InfinityOverTwo", kInfinity, 2, 6},
                                         FaultCase{"WideOverflow", 1e4000L, 1e-4000L, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreSingleDeathTest, OverflowAndUndefinedValuesFail) {
  EXPECT_EXIT(StoreSingle(1e39L), testing::ExitedWithCode(6), "");
  EXPECT_EXIT(StoreSingle(kNaN), testing::ExitedWithCode(6), "");
  EXPECT_EXIT(StoreSingle(kInfinity), testing::ExitedWithCode(6), "");
}

}  // namespace
}  // namespace fdbutil
