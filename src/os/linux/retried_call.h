#pragma once
// A system call made again after a signal interrupted it (EINTR), once the safe point has
// acted on a termination noted meanwhile: that ends the program there, so that a call that
// would wait again for good never outlives the signal.

#include <cerrno>
#include <cstdint>

#include "os/signals.h"
#include "os/system_file.h"

namespace fdbutil {

// The call gives its value, negative for a failure whose error is in errno.
template <typename Call>
SystemResult RetriedAfterInterrupt(Call call) {
  for (;;) {
    const std::int64_t value = call();
    if (value >= 0) return {value, 0};
    if (errno != EINTR) return {value, errno};
    ServicePendingSignals();
  }
}

}  // namespace fdbutil
