#pragma once
// Rounding to a whole number, halves to the even one, within the range of its type.

#include <cmath>
#include <cstdint>

#include "failure/report.h"

namespace fdbutil {

// The nearest whole number, halves to the even one; "Overflow" when it is outside
// -32768..32767, or the value is not a number.
std::int16_t RoundToInteger(long double value, CodeLocation where = CodeLocation::Here());
// The nearest signed 32-bit whole number, halves to the even one, or "Overflow".
std::int32_t RoundToLong(long double value, CodeLocation where = CodeLocation::Here());
// The same for a single-precision value, as every numeric field of the program is. A whole
// number, as the block number that the pass rounds for each block read, is taken as it is,
// inline.
std::int16_t RoundToInteger(float value, CodeLocation where = CodeLocation::Here());
std::int32_t RoundToLong(float value, CodeLocation where = CodeLocation::Here());

namespace rounding {

// RoundToLong of a value that may have a fraction, or lie out of range.
std::int32_t NearestLongOrOverflow(float value, CodeLocation where);

}  // namespace rounding

inline std::int32_t RoundToLong(float value, CodeLocation where) {
  // Every whole number of single precision below 2^31 in size converts exactly; also false
  // for a value that is not a number.
  if (std::fabs(value) < 0x1p31F) {
    const auto whole = static_cast<std::int32_t>(value);
    if (static_cast<float>(whole) == value) return whole;
  }
  return rounding::NearestLongOrOverflow(value, where);
}

}  // namespace fdbutil
