#pragma once
// The reads, writes and truncations that the code under test makes on a file, counted from
// outside the program.

#include <string_view>

namespace fdbutil {

// The system calls made on one file since the last ResetSystemCallCounts. The executable of
// the tests links the program's library with pread, pwrite, write and ftruncate wrapped
// (ld --wrap, tests/CMakeLists.txt), so that each call goes through a counter first; the
// program itself is built and runs without any of it.
struct SystemCallCounts {
  int reads = 0;
  int writes = 0;
  int truncations = 0;
};

// The counts of the file that `path` names now, whatever name it was opened by.
SystemCallCounts SystemCallCountsOf(std::string_view path);
// Every count back to zero.
void ResetSystemCallCounts();

}  // namespace fdbutil
