#include "numbers/numeric_value.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace fdbutil {
namespace {

// Beyond these powers of ten every double is infinite or zero; clamping there keeps the
// exponent arithmetic small whatever the text holds.
constexpr std::int64_t kAboveDoubleRange = 400;
constexpr std::int64_t kExponentDigitsLimit = 1'000'000'000'000'000;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsLetter(char c, char upper) {
  return c == upper || c == upper - 'A' + 'a';
}

// Walks the text, passing over the characters that may stand anywhere in a number. A NUL byte
// reads like the end of the text: it cannot continue a number either.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  char Peek() {
    while (position_ < text_.size() && IsSkipped(text_[position_])) ++position_;
    return position_ < text_.size() ? text_[position_] : '\0';
  }
  void Advance() { ++position_; }

 private:
  static bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  std::string_view text_;
  std::size_t position_ = 0;
};

// The sign and significant digits of a decimal number, value = digits × 10^exponent.
struct DecimalParts {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

bool ReadSign(Reader& in) {
  const char c = in.Peek();
  if (c != '+' && c != '-') return false;
  in.Advance();
  return c == '-';
}

std::int64_t ReadExponent(Reader& in) {
  const char letter = in.Peek();
  if (!IsLetter(letter, 'E') && !IsLetter(letter, 'D')) return 0;
  in.Advance();
  const bool negative = ReadSign(in);
  std::int64_t value = 0;
  for (char c = in.Peek(); IsDigit(c); c = in.Peek()) {
    if (value < kExponentDigitsLimit) value = value * 10 + (c - '0');
    in.Advance();
  }
  return negative ? -value : value;
}

DecimalParts ReadDecimal(Reader& in) {
  DecimalParts parts;
  parts.negative = ReadSign(in);
  bool afterPoint = false;
  std::int64_t fractionDigits = 0;
  for (char c = in.Peek(); IsDigit(c) || (c == '.' && !afterPoint); c = in.Peek()) {
    if (c == '.') {
      afterPoint = true;
    } else {
      parts.digits += c;
      fractionDigits += afterPoint ? 1 : 0;
    }
    in.Advance();
  }
  if (!parts.digits.empty()) parts.exponent = ReadExponent(in) - fractionDigits;
  return parts;
}

double DecimalValue(DecimalParts parts) {
  const std::size_t firstSignificant = parts.digits.find_first_not_of('0');
  if (firstSignificant == std::string::npos) return parts.negative ? -0.0 : 0.0;
  parts.digits.erase(0, firstSignificant);
  const auto length = static_cast<std::int64_t>(parts.digits.size());
  const double sign = parts.negative ? -1.0 : 1.0;
  if (parts.exponent + length > kAboveDoubleRange) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (parts.exponent + length < -kAboveDoubleRange) return sign * 0.0;
  // strtod rounds correctly; the text has no decimal point, so the locale cannot matter.
  const std::string number = parts.digits + "e" + std::to_string(parts.exponent);
  return sign * std::strtod(number.c_str(), nullptr);
}

// Reads digits of the given kind into a text.
template <typename IsDigitOfBase>
std::string ReadDigits(Reader& in, IsDigitOfBase isDigit) {
  std::string digits;
  for (char c = in.Peek(); isDigit(c); c = in.Peek()) {
    digits += c;
    in.Advance();
  }
  return digits;
}

// Three bits per octal digit, regrouped four at a time.
std::string OctalToHex(std::string_view octal) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string hex;
  unsigned nibble = 0;
  std::size_t bitsInNibble = (4 - octal.size() * 3 % 4) % 4;  // leading zero bits
  for (char c : octal) {
    for (int bit = 2; bit >= 0; --bit) {
      nibble = nibble * 2 + ((static_cast<unsigned>(c - '0') >> bit) & 1u);
      if (++bitsInNibble == 4) {
        hex += kHexDigits[nibble];
        nibble = 0;
        bitsInNibble = 0;
      }
    }
  }
  return hex;
}

// The whole number is taken at its full width and rounded once to double, like a decimal
// one; beyond the double range it is infinite.
double HexValue(const std::string& hexDigits) {
  if (hexDigits.empty()) return 0;
  const std::string number = "0x" + hexDigits + "p0";
  return std::strtod(number.c_str(), nullptr);
}

double ReadBased(Reader& in) {
  const char letter = in.Peek();
  if (IsLetter(letter, 'H')) {
    in.Advance();
    return HexValue(ReadDigits(in, IsHexDigit));
  }
  if (IsLetter(letter, 'O')) in.Advance();
  return HexValue(OctalToHex(ReadDigits(in, IsOctalDigit)));
}

}  // namespace

double NumericValue(std::string_view text) {
  // Only blanks, tabs and line feeds may stand before "&": after a carriage return the text
  // is read as a decimal number, which then has no digit.
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start != std::string_view::npos && text[start] == '&') {
    Reader in(text.substr(start + 1));
    return ReadBased(in);
  }
  Reader in(text);
  return DecimalValue(ReadDecimal(in));
}

}  // namespace fdbutil
