#include "numbers/format_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fdbutil {
namespace {

constexpr int kSignificantDigits = 16;
constexpr int kPrintedDigits = 7;
// A value whose last digit stands below this power of ten, or that has more whole digits than
// kPrintedDigits, prints in exponent form.
constexpr int kLowestFixedExponent = -7;

// A positive decimal number: value = digits × 10^exponent.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

std::uint64_t PowerOfTen(int n) {
  std::uint64_t power = 1;
  while (n-- > 0) power *= 10;
  return power;
}

int DigitCount(std::uint64_t digits) {
  int count = 1;
  while (digits >= 10) {
    digits /= 10;
    ++count;
  }
  return count;
}

void DropTrailingZeros(Decimal& number) {
  while (number.digits % 10 == 0) {
    number.digits /= 10;
    ++number.exponent;
  }
}

// The magnitude to 16 significant digits, correctly rounded. A float converts to double
// exactly, and to_chars rounds the exact value. Only finite values reach the report; the
// reading stays within the text for any other.
Decimal SixteenDigits(float magnitude) {
  char text[32];  // "d.ddddddddddddddde-XXX"
  const char* end = std::to_chars(text, text + sizeof text, static_cast<double>(magnitude),
                                  std::chars_format::scientific, kSignificantDigits - 1)
                        .ptr;
  Decimal number{static_cast<std::uint64_t>(text[0] - '0'), 0};
  const char* at = text + 2;
  for (; at < end && *at != 'e'; ++at) number.digits = number.digits * 10 + (*at - '0');
  const bool negativePower = at + 1 < end && at[1] == '-';
  int power = 0;
  if (at + 2 < end) std::from_chars(at + 2, end, power);
  number.exponent = (negativePower ? -power : power) - (kSignificantDigits - 1);
  return number;
}

// Keeps the first seven digits, rounding half up on the eighth alone.
void KeepPrintedDigits(Decimal& number) {
  const int excess = DigitCount(number.digits) - kPrintedDigits;
  if (excess <= 0) return;
  const std::uint64_t firstDropped = number.digits / PowerOfTen(excess - 1) % 10;
  number.digits = number.digits / PowerOfTen(excess) + (firstDropped >= 5 ? 1 : 0);
  number.exponent += excess;
}

// The characters of the printed text, gathered in place: the longest has 14.
class Printed {
 public:
  void Put(char c) { chars_[length_++] = c; }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  void PutZeros(int count) {
    for (; count > 0; --count) Put('0');
  }
  Text Result() const { return Text(chars_, length_); }

 private:
  char chars_[16] = {};
  std::size_t length_ = 0;
};

void PutFixedForm(Printed& out, std::string_view digits, int exponent) {
  const int count = static_cast<int>(digits.size());
  const int wholeDigits = exponent + count;
  if (wholeDigits >= count) {
    out.Put(digits);
    out.PutZeros(wholeDigits - count);
  } else if (wholeDigits > 0) {
    out.Put(digits.substr(0, wholeDigits));
    out.Put('.');
    out.Put(digits.substr(wholeDigits));
  } else {
    out.Put('.');
    out.PutZeros(-wholeDigits);
    out.Put(digits);
  }
}

void PutExponentForm(Printed& out, std::string_view digits, int exponent) {
  const int power = exponent + static_cast<int>(digits.size()) - 1;
  out.Put(digits[0]);
  if (digits.size() > 1) {
    out.Put('.');
    out.Put(digits.substr(1));
  }
  out.Put(power < 0 ? "E-" : "E+");
  const int magnitude = std::abs(power);
  if (magnitude >= 100) out.Put(static_cast<char>('0' + magnitude / 100));
  out.Put(static_cast<char>('0' + magnitude / 10 % 10));
  out.Put(static_cast<char>('0' + magnitude % 10));
}

void PutBody(Printed& out, Decimal number) {
  char buffer[kPrintedDigits] = {};
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, number.digits).ptr;
  const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
  const int wholeDigits = number.exponent + static_cast<int>(digits.size());
  if (number.exponent < kLowestFixedExponent || wholeDigits > kPrintedDigits) {
    PutExponentForm(out, digits, number.exponent);
  } else {
    PutFixedForm(out, digits, number.exponent);
  }
}

}  // namespace

Text FormatNumber(float value) {
  if (value == 0) return " 0 ";
  Decimal number = SixteenDigits(std::fabs(value));
  DropTrailingZeros(number);
  KeepPrintedDigits(number);
  DropTrailingZeros(number);
  Printed out;
  out.Put(std::signbit(value) ? '-' : ' ');
  PutBody(out, number);
  out.Put(' ');
  return out.Result();
}

}  // namespace fdbutil
