#include "lifecycle/float_exceptions.h"

#include <cfenv>
#include <cmath>

#include "lifecycle/run_time_error.h"

namespace fdbutil {
namespace {

constexpr int kFailingExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Only the failing flags are ever tested, and clearing rewrites the whole floating-point
// environment, which costs far more than testing it; several results are stored for every
// block of a pass. So the flags are cleared only when one of them is set.
void ClearFailingExceptions() {
  if (std::fetestexcept(kFailingExceptions)) std::feclearexcept(kFailingExceptions);
}

// Invalid operation goes before division by zero, and division by zero before overflow.
void RaiseOnException(CodeLocation where) {
  const int raised = std::fetestexcept(kFailingExceptions);
  if (raised & FE_INVALID) Raise(FailureCode::kOverflow, where);
  if (raised & FE_DIVBYZERO) Raise(FailureCode::kDivisionByZero, where);
  if (raised & FE_OVERFLOW) Raise(FailureCode::kOverflow, where);
}

// The operands go through volatile storage so that the compiler can neither fold the
// operation away nor move it past the test of the exception flags.
float Rounded(long double value) {
  volatile long double wide = value;
  volatile float single = static_cast<float>(wide);
  return single;
}

}  // namespace

float StoreSingle(long double value, CodeLocation where) {
  // A value that is already undefined or infinite stems from an invalid operation or an
  // overflow whose flags an earlier step may have cleared.
  if (!std::isfinite(value)) Raise(FailureCode::kOverflow, where);
  // Narrowing a finite value can fail only by overflow, and rounding to nearest turns an
  // overflow into an infinity; testing the result spares reading the flags, which costs more
  // than the whole rest, for every counter and block number that a pass stores.
  const float stored = Rounded(value);
  if (std::isinf(stored)) Raise(FailureCode::kOverflow, where);
  return stored;
}

float Quotient(long double dividend, long double divisor, CodeLocation where) {
  ClearFailingExceptions();
  volatile long double top = dividend;
  volatile long double bottom = divisor;
  volatile long double quotient = top / bottom;
  RaiseOnException(where);
  return StoreSingle(quotient, where);
}

}  // namespace fdbutil
