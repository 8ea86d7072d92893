#pragma once
// A call of the main thread that waits is cut short once a termination has been noted
// (os/signals.h): the system then fails it with ERROR_OPERATION_ABORTED.

namespace fdbutil {

inline bool InterruptedCall(int error) {
  constexpr int kOperationAborted = 995;  // ERROR_OPERATION_ABORTED
  return error == kOperationAborted;
}

}  // namespace fdbutil
