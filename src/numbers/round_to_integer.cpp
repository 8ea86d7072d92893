#include "numbers/round_to_integer.h"

#include <cmath>
#include <limits>
#include <optional>

#include "run/run_end.h"

namespace fdbutil {
namespace {

// Every value at or beyond this is far out of range, and every whole number below it
// converts exactly to a 64-bit integer.
constexpr long double kExactIntegerLimit = 0x1p62L;

// Worked out by hand rather than with nearbyint, so that it does not depend on the rounding
// mode in force, and through a 64-bit integer, whose floor and parity cost far less than
// floor and fmod. The fraction value - floor(value) of a binary floating-point number is
// always exact.
template <typename Real>
std::int64_t NearestWhole(Real value) {
  auto whole = static_cast<std::int64_t>(value);  // toward zero
  if (static_cast<Real>(whole) > value) --whole;
  const Real fraction = value - static_cast<Real>(whole);
  if (fraction > Real{0.5} || (fraction == Real{0.5} && whole % 2 != 0)) ++whole;
  return whole;
}

template <typename Int, typename Real>
std::optional<Int> NearestIn(Real value) {
  // Also false for a value that is not a number.
  if (!(std::fabs(value) < Real{kExactIntegerLimit})) return std::nullopt;
  const std::int64_t whole = NearestWhole(value);
  if (whole < std::numeric_limits<Int>::min() || whole > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return static_cast<Int>(whole);
}

template <typename Int, typename Real>
Int NearestOrOverflow(Real value, CodeLocation where) {
  const std::optional<Int> whole = NearestIn<Int>(value);
  if (!whole) Raise(FailureCode::kOverflow, where);
  return *whole;
}

}  // namespace

std::int16_t RoundToInteger(long double value, CodeLocation where) {
  return NearestOrOverflow<std::int16_t>(value, where);
}

std::int32_t RoundToLong(long double value, CodeLocation where) {
  return NearestOrOverflow<std::int32_t>(value, where);
}

// Double holds every single-precision value exactly, and converts to an integer with one
// instruction, where long double changes the x87 control word twice, which stalls.
std::int16_t RoundToInteger(float value, CodeLocation where) {
  return NearestOrOverflow<std::int16_t>(static_cast<double>(value), where);
}

namespace rounding {

std::int32_t NearestLongOrOverflow(float value, CodeLocation where) {
  return NearestOrOverflow<std::int32_t>(static_cast<double>(value), where);
}

}  // namespace rounding

}  // namespace fdbutil
