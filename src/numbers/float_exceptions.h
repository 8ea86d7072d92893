#pragma once
// Stored results: arithmetic rounded to single precision, with its failures.

#include <cmath>
#include <limits>

#include "failure/report.h"

namespace fdbutil {

// Every stored result goes through these: the arithmetic runs with a 64-bit significand and
// is rounded to single precision when stored. An invalid operation or an overflow fails with
// "Overflow", a non-zero value divided by zero with "Division by zero".
//
// The quick way of each is inline, for the pass's loop, which stores several results a block:
// a long double handed to a function goes through memory in a form that costs more to store
// and load than the whole rest. Only what may fail leaves it.
float StoreSingle(long double value, CodeLocation where = CodeLocation::Here());
float Quotient(long double dividend, long double divisor,
               CodeLocation where = CodeLocation::Here());

namespace single_precision {

// Reports the failure of a value that StoreSingle cannot store; never returns.
[[noreturn]] void FailToStore(CodeLocation where);
// Quotient with the exception flags cleared before and tested after.
float CheckedQuotient(long double dividend, long double divisor, CodeLocation where);

}  // namespace single_precision

// A value that is already undefined or infinite stems from an invalid operation or an
// overflow whose flags an earlier step may have cleared; it stays so when narrowed. Narrowing
// a finite value can fail only by overflow, and rounding to nearest turns an overflow into an
// infinity. So the narrowed result alone tells every failure, without reading the flags.
inline float StoreSingle(long double value, CodeLocation where) {
  const auto stored = static_cast<float>(value);
  if (!std::isfinite(stored)) single_precision::FailToStore(where);
  return stored;
}

// A finite dividend over a divisor at least 1 in size can be neither invalid nor a division by
// zero, and cannot overflow the wide format, whose range the dividend bounds: the flags need
// no reading, which costs more than the division. The bar's length is such a quotient.
inline float Quotient(long double dividend, long double divisor, CodeLocation where) {
  // Both tests are false for a value that is not a number. (An infinity of single precision
  // is one of long double too, and far cheaper to load than the largest long double.)
  // NOLINTNEXTLINE(bugprone-narrowing-conversions): float to long double widens, exactly.
  if (std::fabs(dividend) < std::numeric_limits<float>::infinity() && std::fabs(divisor) >= 1) {
    return StoreSingle(dividend / divisor, where);
  }
  return single_precision::CheckedQuotient(dividend, divisor, where);
}

}  // namespace fdbutil
