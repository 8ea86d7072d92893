/*
 * Reads Linux's coarse monotonic clock, cheap but only as fine as the kernel tick.
 */
#include "os/clock.h"

#include <time.h>

namespace fdbutil {

std::chrono::nanoseconds CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace fdbutil
