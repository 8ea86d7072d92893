#pragma once
// The printed form of a single-precision number.

#include "state/program_state.h"

namespace fdbutil {

// The printed form of a single-precision value: a sign position, at most 7 significant
// digits in fixed or exponent form, and one trailing blank (" 1024 ", "-5 ", " 1E+07 ").
Text FormatNumber(float value);

}  // namespace fdbutil
