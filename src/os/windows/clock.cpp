#include "os/clock.h"

#include <windows.h>

namespace fdbutil {

// The tick count moves in steps of the system's timer, some 16 milliseconds.
std::chrono::nanoseconds CoarseNow() {
  return std::chrono::milliseconds(GetTickCount64());
}

}  // namespace fdbutil
