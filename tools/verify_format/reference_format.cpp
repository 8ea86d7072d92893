#include "reference_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace fdbutil::verify {
namespace {

// A float is m × 2^k with m below 2^24 and k from -149 to 104. For k < 0 that is
// m × 5^-k × 10^k, so every float is a whole number times a power of ten, and the whole
// number is computed exactly in base 10^9, where its decimal digits can be read off directly.
constexpr std::uint64_t kLimbBase = 1'000'000'000;
constexpr int kLimbDigits = 9;
constexpr int kMaxLimbs = 13;  // 2^24 × 5^149 has 112 digits
constexpr int kLowestBinaryExponent = -149;
constexpr int kHighestBinaryExponent = 104;

// An unsigned whole number in base 10^9, least significant limb first.
struct BigDecimal {
  std::array<std::uint32_t, kMaxLimbs> limbs{};
  int size = 1;
};

constexpr BigDecimal Times(BigDecimal number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < number.size; ++i) {
    const std::uint64_t product = std::uint64_t{number.limbs[i]} * factor + carry;
    number.limbs[i] = static_cast<std::uint32_t>(product % kLimbBase);
    carry = product / kLimbBase;
  }
  for (; carry != 0; carry /= kLimbBase) {
    number.limbs.at(number.size++) = static_cast<std::uint32_t>(carry % kLimbBase);
  }
  return number;
}

template <int kCount>
constexpr std::array<BigDecimal, kCount> PowersOf(std::uint32_t base) {
  std::array<BigDecimal, kCount> powers{};
  powers[0].limbs[0] = 1;
  for (int i = 1; i < kCount; ++i) powers[i] = Times(powers[i - 1], base);
  return powers;
}

constexpr auto kPowersOfTwo = PowersOf<kHighestBinaryExponent + 1>(2);
constexpr auto kPowersOfFive = PowersOf<-kLowestBinaryExponent + 1>(5);

// value = (digit[0] digit[1] ... digit[count-1]) × 10^exponent; digit values 0 to 9.
struct DigitString {
  std::array<std::uint8_t, kMaxLimbs * kLimbDigits> digit;
  int count = 0;
  int exponent = 0;
};

void AppendTopLimb(DigitString& s, std::uint32_t limb) {
  std::array<std::uint8_t, kLimbDigits> reversed{};
  int n = 0;
  for (; limb != 0; limb /= 10) reversed[n++] = static_cast<std::uint8_t>(limb % 10);
  while (n > 0) s.digit[s.count++] = reversed[--n];
}

void AppendFullLimb(DigitString& s, std::uint32_t limb) {
  for (int i = kLimbDigits - 1; i >= 0; --i, limb /= 10) {
    s.digit[s.count + i] = static_cast<std::uint8_t>(limb % 10);
  }
  s.count += kLimbDigits;
}

DigitString ExactDigits(std::uint32_t significand, int binaryExponent) {
  const BigDecimal whole = binaryExponent >= 0
                               ? Times(kPowersOfTwo.at(binaryExponent), significand)
                               : Times(kPowersOfFive.at(-binaryExponent), significand);
  DigitString s;
  s.exponent = std::min(binaryExponent, 0);
  AppendTopLimb(s, whole.limbs[whole.size - 1]);
  for (int i = whole.size - 2; i >= 0; --i) AppendFullLimb(s, whole.limbs[i]);
  return s;
}

// One more unit in the last place. When every digit is 9 the result is 1 followed by zeros,
// one place longer: the count stays and the exponent takes the extra place.
void AddUnitInLastPlace(DigitString& s) {
  int i = s.count - 1;
  for (; i >= 0 && s.digit[i] == 9; --i) s.digit[i] = 0;
  if (i >= 0) {
    ++s.digit[i];
  } else {
    s.digit[0] = 1;
    ++s.exponent;
  }
}

void Truncate(DigitString& s, int kept) {
  s.exponent += s.count - kept;
  s.count = kept;
}

void RoundHalfToEven(DigitString& s, int kept) {
  if (s.count <= kept) return;
  const int first = s.digit[kept];
  const bool restNonZero = std::any_of(s.digit.begin() + kept + 1, s.digit.begin() + s.count,
                                       [](auto d) { return d != 0; });
  const bool up = first > 5 || (first == 5 && (restNonZero || s.digit[kept - 1] % 2 == 1));
  Truncate(s, kept);
  if (up) AddUnitInLastPlace(s);
}

// Looks at the first dropped digit only.
void RoundHalfUpOnNextDigit(DigitString& s, int kept) {
  if (s.count <= kept) return;
  const bool up = s.digit[kept] >= 5;
  Truncate(s, kept);
  if (up) AddUnitInLastPlace(s);
}

void StripTrailingZeros(DigitString& s) {
  while (s.count > 1 && s.digit[s.count - 1] == 0) {
    --s.count;
    ++s.exponent;
  }
}

char DigitChar(std::uint8_t digit) {
  return static_cast<char>('0' + digit);
}

// Walks the powers of ten from the highest needed down to the lowest; places outside the
// digit string are zeros.
std::string FixedText(const DigitString& s) {
  const int top = s.exponent + s.count - 1;
  const auto digitAt = [&](int power) {
    return power <= top && power >= s.exponent ? DigitChar(s.digit[top - power]) : '0';
  };
  std::string text;
  for (int power = top; power >= 0; --power) text += digitAt(power);
  if (s.exponent < 0) {
    text += '.';
    for (int power = -1; power >= s.exponent; --power) text += digitAt(power);
  }
  return text;
}

std::string ExponentText(const DigitString& s) {
  std::string text(1, DigitChar(s.digit[0]));
  if (s.count > 1) {
    text += '.';
    for (int i = 1; i < s.count; ++i) text += DigitChar(s.digit[i]);
  }
  const int power = s.exponent + s.count - 1;
  const int magnitude = power < 0 ? -power : power;
  text += power < 0 ? "E-" : "E+";
  if (magnitude < 10) text += '0';
  return text += std::to_string(magnitude);
}

}  // namespace

std::string ReferenceFormat(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const std::uint32_t significand = biased == 0 ? fraction : fraction | 0x800000u;
  const int binaryExponent = static_cast<int>(biased == 0 ? 1 : biased) - 150;
  if (significand == 0) return " 0 ";

  DigitString s = ExactDigits(significand, binaryExponent);
  RoundHalfToEven(s, 16);
  StripTrailingZeros(s);
  RoundHalfUpOnNextDigit(s, 7);
  StripTrailingZeros(s);
  const bool exponentForm = s.exponent < -7 || s.exponent + s.count > 7;
  std::string text(1, negative ? '-' : ' ');
  text += exponentForm ? ExponentText(s) : FixedText(s);
  return text += ' ';
}

}  // namespace fdbutil::verify
