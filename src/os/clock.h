#pragma once
// The coarse clock of the system.

#include <chrono>

namespace fdbutil {

// A monotonic clock whose few milliseconds of resolution are plenty for telling frames and
// pauses apart, and that costs a fraction of the precise one.
std::chrono::nanoseconds CoarseNow();

}  // namespace fdbutil
