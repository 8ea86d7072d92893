#pragma once
// The system's own handle of an open file, pipe, terminal or console, as the layers above pass
// it around without knowing the system.

#include <cstdint>

namespace fdbutil {

// A number of a pointer's size, which holds a file descriptor on Linux and a HANDLE, which is a
// pointer, on Windows. Each system's layer turns it into its own type where it calls the
// system.
using NativeHandle = std::intptr_t;

// No handle: a file that is not open, a stream that is not there. It is also the value of
// INVALID_HANDLE_VALUE.
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace fdbutil
