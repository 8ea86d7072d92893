#pragma once
// The system's own handle of an open file, pipe, terminal or console, as the layers above pass
// it around without knowing the system.

#include <cstdint>

namespace fdbutil {

#if defined(_WIN32)
// A HANDLE, which is a pointer, kept as a number of its size.
using NativeHandle = std::intptr_t;
#else
// A file descriptor.
using NativeHandle = int;
#endif

// No handle: a file that is not open, a stream that is not there. It is also the value of
// INVALID_HANDLE_VALUE.
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace fdbutil
