#include "reference_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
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
  std::uint32_t limbs[kMaxLimbs] = {};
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
    number.limbs[number.size++] = static_cast<std::uint32_t>(carry % kLimbBase);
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

// Sixteen digits are kept, the seventeenth decides the rounding, and whether anything
// below it is non-zero breaks a tie.
constexpr int kDigitsRead = 17;

// value = (digit[0] digit[1] ... digit[count-1] followed by more digits, non-zero when
// nonZeroBeyond) × 10^exponent; digit values 0 to 9.
struct DigitString {
  std::uint8_t digit[kDigitsRead + 2 * kLimbDigits] = {};
  int count = 0;
  int exponent = 0;
  bool nonZeroBeyond = false;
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

// The leading digits of m × 2^k, at least kDigitsRead of them when there are that many.
DigitString ExactDigits(std::uint32_t significand, int binaryExponent) {
  const BigDecimal whole = binaryExponent >= 0
                               ? Times(kPowersOfTwo.at(binaryExponent), significand)
                               : Times(kPowersOfFive.at(-binaryExponent), significand);
  DigitString s;
  int limb = whole.size - 1;
  AppendTopLimb(s, whole.limbs[limb--]);
  for (; limb >= 0 && s.count < kDigitsRead; --limb) AppendFullLimb(s, whole.limbs[limb]);
  const int limbsLeft = limb + 1;
  s.exponent = std::min(binaryExponent, 0) + limbsLeft * kLimbDigits;
  s.nonZeroBeyond =
      std::any_of(whole.limbs, whole.limbs + limbsLeft, [](std::uint32_t l) { return l != 0; });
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

// The dropped digits are gone: from here on the number is the rounded one.
void Truncate(DigitString& s, int kept) {
  s.exponent += s.count - kept;
  s.count = kept;
  s.nonZeroBeyond = false;
}

void RoundHalfToEven(DigitString& s, int kept) {
  if (s.count <= kept) return;
  const int first = s.digit[kept];
  const bool restNonZero = s.nonZeroBeyond || std::any_of(s.digit + kept + 1, s.digit + s.count,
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

// The printed characters, at most 14.
struct Line {
  char chars[16] = {};
  std::size_t length = 0;

  void Add(char c) { chars[length++] = c; }
  void AddDigit(std::uint8_t digit) { Add(static_cast<char>('0' + digit)); }
};

// Walks the powers of ten from the highest needed down to the lowest; places outside the
// digit string are zeros.
void AddFixed(Line& line, const DigitString& s) {
  const int top = s.exponent + s.count - 1;
  const auto digitAt = [&](int power) -> std::uint8_t {
    return power <= top && power >= s.exponent ? s.digit[top - power] : 0;
  };
  for (int power = top; power >= 0; --power) line.AddDigit(digitAt(power));
  if (s.exponent < 0) {
    line.Add('.');
    for (int power = -1; power >= s.exponent; --power) line.AddDigit(digitAt(power));
  }
}

void AddExponent(Line& line, const DigitString& s) {
  line.AddDigit(s.digit[0]);
  if (s.count > 1) line.Add('.');
  for (int i = 1; i < s.count; ++i) line.AddDigit(s.digit[i]);
  const int power = s.exponent + s.count - 1;
  const int magnitude = power < 0 ? -power : power;
  line.Add('E');
  line.Add(power < 0 ? '-' : '+');
  if (magnitude < 10) line.Add('0');
  char decimal[4] = {};
  const char* end = std::to_chars(decimal, decimal + sizeof decimal, magnitude).ptr;
  for (const char* c = decimal; c < end; ++c) line.Add(*c);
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
  Line line;
  line.Add(negative ? '-' : ' ');
  if (s.exponent < -7 || s.exponent + s.count > 7) {
    AddExponent(line, s);
  } else {
    AddFixed(line, s);
  }
  line.Add(' ');
  return std::string(line.chars, line.length);
}

}  // namespace fdbutil::verify
