/*
 * Derives several texts from one input and holds what NumericValue makes of them against an
 * expected result. The expectation comes from std::from_chars, from 64-bit octal arithmetic or
 * from NumericValue's own answer to a related text, and travels as an Expected to Compare, which
 * words the fault. The checks run in a fixed order and the first fault ends the run. Filtering out
 * unsuitable characters lets arbitrary bytes still yield digit strings for the decimal, hex and
 * octal checks.
 */
#include "support/fuzz/numeric_value_check.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "numbers/numeric_value.h"

namespace fdbutil::fuzz {
namespace {

// More octal digits do not fit into 64 bits.
constexpr std::size_t kMaxOctalDigitsInUint64 = 21;

bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <typename Keep>
std::string Filtered(std::string_view text, Keep keep) {
  std::string kept;
  for (const char c : text) {
    if (keep(c)) kept += c;
  }
  return kept;
}

std::string WithoutSkipped(std::string_view text) {
  return Filtered(text, [](char c) { return !IsSkipped(c); });
}

// Readable in a report: printable ASCII as it is, everything else as \xNN.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 would otherwise be negative and print as more than
    // two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    // The quote and the backslash are escaped too, so neither can be mistaken for the closing
    // quote or the start of an escape.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      quoted += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      quoted += escaped;
    }
  }
  return quoted + "\"";
}

std::string Describe(double value) {
  char text[40];
  // Seventeen significant digits tell any two different doubles apart.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Equal, with the sign of zero counting.
bool Same(double a, double b) {
  // A NaN equals nothing, itself included, so it counts as a disagreement.
  return a == b && std::signbit(a) == std::signbit(b);
}

// What a reference says about one text.
struct Expected {
  enum class Kind { kExactly, kZero, kOutOfRange } kind;
  double value = 0;  // for kExactly; for kOutOfRange only its sign counts
};

std::optional<std::string> Compare(std::string_view text, const Expected& expected) {
  const double actual = NumericValue(text);
  bool agrees = false;
  switch (expected.kind) {
    case Expected::Kind::kExactly:
      agrees = Same(actual, expected.value);
      break;
    case Expected::Kind::kZero:
      // Either zero passes here, unlike in Same.
      agrees = actual == 0;
      break;
    case Expected::Kind::kOutOfRange:
      // from_chars reports overflow and underflow with the same error, so infinity and zero are
      // both accepted, provided the sign is right.
      agrees = (std::isinf(actual) || actual == 0) &&
               std::signbit(actual) == std::signbit(expected.value);
      break;
  }
  if (agrees) return std::nullopt;
  return "NumericValue(" + Quoted(text) + ") is " + Describe(actual) + ", expected " +
         (expected.kind == Expected::Kind::kZero ? "0" : Describe(expected.value));
}

Expected FromChars(std::string_view text, std::chars_format format) {
  double value = 0;
  // Characters after the number are no error: "12x" gives 12.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (error == std::errc::invalid_argument) return {Expected::Kind::kZero};
  // On an error from_chars leaves `value` unchanged, so the sign has to be taken from the text.
  if (error == std::errc::result_out_of_range) {
    return {Expected::Kind::kOutOfRange, text.starts_with('-') ? -1.0 : 1.0};
  }
  return {Expected::Kind::kExactly, value};
}

// from_chars reads the same decimal numbers, but with no blanks inside, no "+" in front, only
// E for the exponent, and with "inf" and "nan" besides.
std::optional<std::string> CheckDecimal(std::string_view text) {
  // An ampersand can introduce a hex or octal number, which this format does not read; CheckHex
  // and CheckOctal build such texts themselves.
  if (text.find('&') != std::string_view::npos) return std::nullopt;
  const std::string compact = WithoutSkipped(text);
  // Blanks must not change the value. The steps below then work on the compact form but still
  // compare the original text.
  if (auto fault = Compare(text, {Expected::Kind::kExactly, NumericValue(compact)})) return fault;
  if (compact.starts_with('+')) return std::nullopt;
  std::string asFromChars = compact;
  for (char& c : asFromChars) {
    // "1D5" becomes "1e5" for from_chars.
    if (c == 'd' || c == 'D') c = 'e';
  }
  const std::size_t body = asFromChars.starts_with('-') ? 1 : 0;
  // Keeps "inf" and "nan" away from from_chars; NumericValue must read them as zero.
  const bool startsNumber =
      body < asFromChars.size() && (IsDigit(asFromChars[body]) || asFromChars[body] == '.');
  if (!startsNumber) return Compare(text, {Expected::Kind::kZero});
  return Compare(text, FromChars(asFromChars, std::chars_format::general));
}

std::optional<std::string> CheckSigns(std::string_view text) {
  if (text.empty() || !(IsDigit(text[0]) || text[0] == '.')) return std::nullopt;
  const double value = NumericValue(text);
  // For a zero value this expects negative zero, since Same compares signs.
  if (auto fault = Compare("-" + std::string(text), {Expected::Kind::kExactly, -value})) {
    return fault;
  }
  return Compare("+" + std::string(text), {Expected::Kind::kExactly, value});
}

std::optional<std::string> CheckDigitsOnly(std::string_view text) {
  // "a1b2" becomes "12". With no digits left, from_chars finds no number and zero is expected.
  const std::string digits = Filtered(text, IsDigit);
  return Compare(digits, FromChars(digits, std::chars_format::general));
}

std::optional<std::string> CheckHex(std::string_view text) {
  const std::string digits = Filtered(text, IsHexDigit);
  // from_chars takes hex digits without a prefix, so only NumericValue sees "&H".
  const Expected expected = FromChars(digits, std::chars_format::hex);
  if (auto fault = Compare("&H" + digits, expected)) return fault;
  return Compare(" \t\n&h" + digits, expected);
}

std::optional<std::uint64_t> OctalValue(std::string_view digits) {
  // Leading zeros add nothing to the value and do not count towards the limit. No digits at all
  // give 0.
  const std::size_t first = digits.find_first_not_of('0');
  if (first != std::string_view::npos && digits.size() - first > kMaxOctalDigitsInUint64) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  // "17" gives 1 * 8 + 7 = 15.
  for (const char digit : digits) value = value * 8 + static_cast<std::uint64_t>(digit - '0');
  return value;
}

std::optional<std::string> CheckOctal(std::string_view text) {
  const std::string digits = Filtered(text, IsOctalDigit);
  const std::optional<std::uint64_t> value = OctalValue(digits);
  // Too long for the integer reference: the three spellings must still agree.
  const Expected expected{Expected::Kind::kExactly,
                          value ? static_cast<double>(*value) : NumericValue("&" + digits)};
  for (const std::string_view prefix : {"&", "&O", "&o"}) {
    if (auto fault = Compare(std::string(prefix) + digits, expected)) return fault;
  }
  return std::nullopt;
}

}  // namespace

std::string CheckNumericValue(std::span<const std::uint8_t> input) {
  const std::string text(input.begin(), input.end());
  // This covers the raw text whatever it holds, including texts with an ampersand, which
  // CheckDecimal passes over.
  if (std::isnan(NumericValue(text))) return "NumericValue(" + Quoted(text) + ") is NaN";
  using Check = std::optional<std::string> (*)(std::string_view);
  const Check checks[] = {
      [](std::string_view t) { return Compare("x" + std::string(t), {Expected::Kind::kZero}); },
      CheckDecimal,
      CheckSigns,
      CheckDigitsOnly,
      CheckHex,
      CheckOctal,
  };
  for (const Check check : checks) {
    if (auto fault = check(text)) return *fault;
  }
  return {};
}

}  // namespace fdbutil::fuzz
