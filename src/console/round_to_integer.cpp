#include "console/round_to_integer.h"

#include <cmath>
#include <limits>

#include "lifecycle/run_time_error.h"

namespace fdbutil {
namespace {

// Worked out by hand rather than with nearbyint, so that it does not depend on the rounding
// mode in force. The fraction value - floor(value) of a binary floating-point number is
// always exact.
std::optional<long double> NearestWhole(long double value) {
  if (!std::isfinite(value)) return std::nullopt;
  long double whole = std::floor(value);
  const long double fraction = value - whole;
  const bool wholeIsOdd = std::fmod(whole, 2.0L) != 0;
  if (fraction > 0.5L || (fraction == 0.5L && wholeIsOdd)) whole += 1;
  return whole;
}

template <typename Int>
std::optional<Int> NearestIn(long double value) {
  const std::optional<long double> whole = NearestWhole(value);
  if (!whole || *whole < std::numeric_limits<Int>::min() ||
      *whole > std::numeric_limits<Int>::max()) {
    return std::nullopt;
  }
  return static_cast<Int>(*whole);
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
