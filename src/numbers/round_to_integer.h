#pragma once
// Rounding to a whole number, halves to the even one, within the range of its type.

#include <cstdint>

#include "failure/report.h"

namespace fdbutil {

// The nearest whole number, halves to the even one; "Overflow" when it is outside
// -32768..32767, or the value is not a number.
std::int16_t RoundToInteger(long double value, CodeLocation where = CodeLocation::Here());
// The nearest signed 32-bit whole number, halves to the even one, or "Overflow".
std::int32_t RoundToLong(long double value, CodeLocation where = CodeLocation::Here());
// The same for a single-precision value, as every numeric field of the program is; the block
// number and the bar length are rounded for every block of a pass.
std::int16_t RoundToInteger(float value, CodeLocation where = CodeLocation::Here());
std::int32_t RoundToLong(float value, CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
