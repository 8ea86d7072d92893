/*
 * Checks the reading of a number from the start of a text, in decimal, hexadecimal (&H) and octal
 * (&O or a bare &). Reading stops at the first character that does not fit, and a text with no
 * number gives 0 rather than an error. Separate tests cover every one-character text and very long
 * digit strings.
 */
#include "numbers/numeric_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace fdbutil {
namespace {

using namespace std::string_view_literals;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct NumericCase {
  std::string_view text;
  double value;
};

TEST(NumericValueTest, ReadsTheNumberAtTheStartOfTheText) {
  // Blanks and line ends between digits are skipped, so "1 2 3" is 123. An exponent without digits
  // is dropped, as in "1e+" giving 1, and a sign before "&" gives 0.
  const NumericCase cases[] = {
      {" 7", 7},
      {"", 0},
      {"x", 0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"E5", 0},
      {"\0;"sv, 0},  // a key without a character code
      {"\0H"sv, 0},
      {"1 2 3", 123},
      {" \t\r\n42", 42},
      {"4\r\n2", 42},
      {"- 5", -5},
      {"1 . 5 e 2", 150},
      {"1.5E2", 150},
      {"1.5e2", 150},
      {"1D3", 1000},
      {"1d3", 1000},
      {"2.5E-1", 0.25},
      {"1E+2", 100},
      {"+.5", 0.5},
      {"-3e-2", -0.03},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"2x", 2},
      {"12abc", 12},
      {"1.2.3", 1.2},
      {"1e", 1},
      {"1e+", 1},
      {"1e2e3", 100},
      {"1e2.5", 100},
      {"--5", 0},
      {"+-5", 0},
      {"-&H10", 0},
      {"000", 0},
      {"1E400", kInfinity},
      {"-1E400", -kInfinity},
      {"1E-400", 0},
      {"1E99999999999999999999999", kInfinity},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HfF", 255},
      {"&H 1 F", 31},
      {" \t\n&H10", 16},
      {"\r&H10", 0},  // a carriage return in front of "&" makes the text decimal
      {"&HFFFF", 65535},
      {"&H1G", 1},
      {"&H", 0},
      {"&Hx", 0},
      {"&o17", 15},
      {"&O17", 15},
      {"&17", 15},
      {"&", 0},
      {"&8", 0},
      {"&19", 1},
      {"&O777777777777777777777", 9223372036854775808.0},       // 2^63 - 1 rounds to 2^63
      {"&HFFFFFFFFFFFFFFFFFFFF", 1208925819614629174706176.0},  // 2^80 - 1 rounds to 2^80
  };
  for (const NumericCase& c : cases) {
    EXPECT_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumericValueTest, EachDigitKeyGivesItsDigitAndEveryOtherKeyZero) {
  for (int code = 0; code < 256; ++code) {
    // The count constructor makes a one-character text even for code 0, which a C string would
    // take as its end.
    const std::string key(1, static_cast<char>(code));
    const double expected = code >= '0' && code <= '9' ? code - '0' : 0;
    EXPECT_EQ(NumericValue(key), expected) << "key code " << code;
  }
}

TEST(NumericValueTest, LongTextsAreReadInFull) {
  const std::string zeros(5000, '0');
  EXPECT_EQ(NumericValue("1" + zeros), kInfinity);
  // The digits alone are 1.5E-5001, which a double would hold as zero. The exponent must be
  // combined with the position of the digits before converting, which brings the value back to
  // 1.5.
  EXPECT_EQ(NumericValue("0." + zeros + "15E5001"), 1.5);
  EXPECT_EQ(NumericValue(zeros + "7"), 7);
  EXPECT_EQ(NumericValue("." + std::string(1000, '9') + "9"), 1);
  EXPECT_EQ(NumericValue("&H" + zeros + "1F"), 31);
  // This is 16^300, or 2^1200, beyond the double range that ends just below 2^1024.
  EXPECT_EQ(NumericValue("&H1" + std::string(300, '0')), kInfinity);
  EXPECT_EQ(NumericValue("&O" + zeros + "17"), 15);
}

}  // namespace
}  // namespace fdbutil
