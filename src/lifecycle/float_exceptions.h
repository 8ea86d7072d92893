#pragma once

#include "lifecycle/code_location.h"

namespace fdbutil {

// Every stored result goes through these: the arithmetic runs with a 64-bit significand and
// is rounded to single precision when stored. An invalid operation or an overflow fails with
// "Overflow", a non-zero value divided by zero with "Division by zero".
float StoreSingle(long double value, CodeLocation where = CodeLocation::Here());
float Quotient(long double dividend, long double divisor,
               CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
