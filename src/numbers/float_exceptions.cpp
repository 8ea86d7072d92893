#include "numbers/float_exceptions.h"

#include <cfenv>

#include "run/run_end.h"

namespace fdbutil {
namespace {

constexpr int kFailingExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Only the failing flags are ever tested, and clearing rewrites the whole floating-point
// environment, which costs far more than testing it, and the pass's loop stores several
// results a block. So the flags are cleared only when one of them is set.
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

}  // namespace

namespace single_precision {

void FailToStore(CodeLocation where) {
  Raise(FailureCode::kOverflow, where);
}

float CheckedQuotient(long double dividend, long double divisor, CodeLocation where) {
  ClearFailingExceptions();
  // Through volatile storage, so that the compiler can neither fold the division away nor
  // move it past the test of the flags.
  volatile long double top = dividend;
  volatile long double bottom = divisor;
  volatile long double quotient = top / bottom;
  RaiseOnException(where);
  return StoreSingle(quotient, where);
}

}  // namespace single_precision
}  // namespace fdbutil
