#pragma once
// The file descriptor that a handle of the layers above holds on Linux.

#include "os/native_handle.h"

namespace fdbutil {

inline int Descriptor(NativeHandle handle) {
  return static_cast<int>(handle);
}

}  // namespace fdbutil
