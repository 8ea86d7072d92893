#pragma once
// The HANDLE that a handle of the layers above holds on Windows.

#include <windows.h>

#include "os/native_handle.h"

namespace fdbutil {

inline HANDLE AsHandle(NativeHandle handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the number is a handle the system gave.
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace fdbutil
