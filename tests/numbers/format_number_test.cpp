/*
 * Checks the text made from single-precision numbers in two ways. A table of worked examples is
 * run through both FormatNumber and an independent reference, so the reference is itself tested
 * before it is relied on. Then SampleCheck compares the two on millions of whole numbers and
 * random bit patterns, where no expected text is written down.
 */
#include "numbers/format_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "verify_format/reference_format.h"

namespace fdbutil {
namespace {

struct FormatCase {
  float value;
  const char* text;
};

// Every text ends in a space and starts with a space or a minus sign. Below 1, plain notation
// holds as long as seven decimals are enough: 1E-07 fits as .0000001, but 1.5E-07 would need eight
// and takes an exponent.
const FormatCase kFormatCases[] = {
    {0.0f, " 0 "},
    {-0.0f, " 0 "},
    {5, " 5 "},
    {-5, "-5 "},
    {1024, " 1024 "},
    {1200000, " 1200000 "},
    {9999999, " 9999999 "},
    {10000000, " 1E+07 "},
    {16777216, " 1.677722E+07 "},  // eighth digit 6 rounds up
    {12345678, " 1.234568E+07 "},
    {12345665, " 1.234567E+07 "},  // half up on the eighth digit, not to even
    {12345675, " 1.234568E+07 "},
    {1234567.5f, " 1234568 "},  // rounding leaves no fraction digit
    {8388607.5f, " 8388608 "},
    {0.01f, " .01 "},      // 0.0099999997... carries through all seven digits
    {0.0001f, " .0001 "},  // just below 0.0001
    {1E+11f, " 1E+11 "},   // 99,999,997,952
    {-1E+10f, "-1E+10 "},
    {0.5, " .5 "},
    {0.05f, " .05 "},
    {123.456f, " 123.456 "},
    {-123.456f, "-123.456 "},
    {0.001234567f, " 1.234567E-03 "},  // e is -9
    {0.0012345f, " .0012345 "},        // e is -7
    {1E-07f, " .0000001 "},
    {1.5E-07f, " 1.5E-07 "},
    {FLT_MAX, " 3.402823E+38 "},
    {-FLT_MAX, "-3.402823E+38 "},
    {FLT_MIN, " 1.175494E-38 "},
    {std::bit_cast<float>(std::uint32_t{1}), " 1.401298E-45 "},           // smallest subnormal
    {std::bit_cast<float>(std::uint32_t{0x007FFFFF}), " 1.175494E-38 "},  // largest subnormal
};

TEST(FormatNumberTest, PrintsTheWorkedExamples) {
  for (const FormatCase& c : kFormatCases) {
    EXPECT_EQ(FormatNumber(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatNumberTest, ReferenceAgreesOnTheWorkedExamples) {
  for (const FormatCase& c : kFormatCases) {
    EXPECT_EQ(verify::ReferenceFormat(c.value), c.text) << "value " << c.value;
  }
}

// Compares FormatNumber with the reference and reports the first few differences only.
class SampleCheck {
 public:
  void Check(float value) {
    // Random bit patterns include infinities and NaNs, which are skipped. Once the failure limit
    // is reached, the remaining values return here at once.
    if (!std::isfinite(value) || failures_ >= kFailuresShown) return;
    const Text actual = FormatNumber(value);
    const std::string expected = verify::ReferenceFormat(value);
    // The shortest text is a sign place, one digit and a space, 3 characters; the longest is like
    // "-3.402823E+38 ", 14 characters.
    if (actual != expected || actual.size() < 3 || actual.size() > 14) {
      ++failures_;
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(value) << ": \""
                    << actual << "\", reference \"" << expected << '"';
    }
  }

 private:
  static constexpr int kFailuresShown = 10;
  int failures_ = 0;
};

TEST(FormatNumberTest, AgreesWithReferenceOnWholeNumbersAndRandomBitPatterns) {
  SampleCheck check;
  // Whole numbers up to 2^24 convert to float exactly, so each step of 7 tests a different value.
  for (std::uint32_t whole = 7; whole <= (1u << 24); whole += 7) {
    check.Check(static_cast<float>(whole));
  }
  // The fixed seed repeats the same patterns on every run, so a reported difference can be
  // reproduced.
  std::mt19937 random(20240611);
  for (int i = 0; i < 3'000'000; ++i)
    check.Check(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
}

}  // namespace
}  // namespace fdbutil
