#include "console/round_to_integer.h"

#include <cmath>
#include <limits>

#include "lifecycle/run_time_error.h"

namespace fdbutil {
namespace {

// Every value at or beyond this is far out of range, and every whole number below it
// converts exactly to a 64-bit integer.
constexpr long double kExactIntegerLimit = 0x1p62L;

// Worked out by hand rather than with nearbyint, so that it does not depend on the rounding
// mode in force, and through a 64-bit integer, whose floor and parity cost far less than
// floor and fmod on long double: block numbers and bar lengths are rounded for every block of
// a pass. The fraction value - floor(value) of a binary floating-point number is always
// exact.
std::int64_t NearestWhole(long double value) {
  auto whole = static_cast<std::int64_t>(value);  // toward zero
  if (static_cast<long double>(whole) > value) --whole;
  const long double fraction = value - static_cast<long double>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && whole % 2 != 0)) ++whole;
  return whole;
}

template <typename Int>
std::optional<Int> NearestIn(long double value) {
  if (!std::isfinite(value) || std::fabs(value) >= kExactIntegerLimit) return std::nullopt;
  const std::int64_t whole = NearestWhole(value);
  if (whole < std::numeric_limits<Int>::min() || whole > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return static_cast<Int>(whole);
}

}  // namespace

std::optional<std::int16_t> NearestInt16(long double value) {
  return NearestIn<std::int16_t>(value);
}

std::optional<std::int32_t> NearestInt32(long double value) {
  return NearestIn<std::int32_t>(value);
}

std::int16_t RoundToInteger(long double value, CodeLocation where) {
  const std::optional<std::int16_t> whole = NearestInt16(value);
  if (!whole) Raise(FailureCode::kOverflow, where);
  return *whole;
}

std::int32_t RoundToLong(long double value, CodeLocation where) {
  const std::optional<std::int32_t> whole = NearestInt32(value);
  if (!whole) Raise(FailureCode::kOverflow, where);
  return *whole;
}

}  // namespace fdbutil
