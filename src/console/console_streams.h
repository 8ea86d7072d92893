#pragma once
// Where the console reads keys and shows the screen.

#include "os/native_handle.h"

namespace fdbutil {

// Where the console reads keys and shows the screen, decided once at start. A terminal is
// the console on Windows.
struct ConsoleStreams {
  NativeHandle input = kNoHandle;
  NativeHandle output = kNoHandle;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
};

}  // namespace fdbutil
