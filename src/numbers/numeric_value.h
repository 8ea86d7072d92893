#pragma once
// The number that a text begins with.

#include <string_view>

namespace fdbutil {

// The number that a text begins with: sign, digits, decimal point, E or D exponent, with
// blanks, tabs and line ends skipped; "&H", "&O" and "&" read a whole number in base 16 or 8.
// A text with no digit is 0.
double NumericValue(std::string_view text);

}  // namespace fdbutil
