#include "os/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "failure/run_time_error.h"

namespace fdbutil {
namespace {

bool IsClosed(int handle) {
  return fcntl(handle, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void OpenClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!IsClosed(stream)) continue;
    // Every stream below this one is open by now, so the lowest free handle is this one.
    if (open("/dev/null", O_RDWR) != stream) Raise(FailureCode::kPathFileAccessError);
  }
}

}  // namespace fdbutil
