#include "os/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/linux/descriptor.h"
#include "run/run_end.h"

namespace fdbutil {
namespace {

bool IsClosed(int handle) {
  return fcntl(handle, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

NativeHandle StandardHandle(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kOutput:
      return STDOUT_FILENO;
    case StandardStream::kError:
      return STDERR_FILENO;
  }
  return STDERR_FILENO;  // not reached: every stream is listed
}

void OpenClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!IsClosed(stream)) continue;
    // Every stream below this one is open by now, so the lowest free handle is this one.
    if (open("/dev/null", O_RDWR) != stream) Raise(FailureCode::kPathFileAccessError);
  }
}

}  // namespace fdbutil

namespace fdbutil::terminal {

bool IsTerminal(NativeHandle stream) {
  return isatty(Descriptor(stream)) == 1;
}

TerminalSize SizeOf(NativeHandle stream) {
  winsize size{};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return {};
  return {size.ws_row, size.ws_col};
}

// A write to a pipe or a terminal that waits stores everything or is cut short by a signal;
// a short write to a file that is not interrupted comes before a failing one.
Written WriteUntilInterrupted(NativeHandle stream, std::string_view& bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(Descriptor(stream), bytes.data(), bytes.size());
    if (written > 0) {
      const bool whole = static_cast<std::size_t>(written) == bytes.size();
      bytes.remove_prefix(static_cast<std::size_t>(written));
      if (!whole) return Written::kInterrupted;
    } else if (written < 0 && errno == EAGAIN) {
      // An output that another program made non-blocking.
      pollfd out{Descriptor(stream), POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno == EINTR) return Written::kInterrupted;
    } else if (written < 0 && errno == EINTR) {
      return Written::kInterrupted;
    } else {
      return Written::kFailed;
    }
  }
  return Written::kAll;
}

Wait WaitReadable(NativeHandle stream, int milliseconds, NativeHandle wake) {
  pollfd watched[2] = {{Descriptor(stream), POLLIN, 0}, {Descriptor(wake), POLLIN, 0}};
  const int ready = poll(watched, wake >= 0 ? 2 : 1, milliseconds);
  if (ready < 0) {
    // A poll error is treated as readable, so that the read reports the end of the input.
    return errno == EINTR ? Wait::kInterrupted : Wait::kReadable;
  }
  if (ready == 0) return Wait::kTimedOut;
  return watched[0].revents != 0 ? Wait::kReadable : Wait::kInterrupted;
}

ReadResult Read(NativeHandle stream, std::size_t most) {
  char buffer[256];
  const ssize_t got = read(Descriptor(stream), buffer, std::min(most, sizeof buffer));
  if (got > 0) return {std::string(buffer, static_cast<std::size_t>(got)), false};
  return {{}, !(got < 0 && errno == EINTR)};
}

void DiscardInput(NativeHandle stream) {
  tcflush(Descriptor(stream), TCIFLUSH);
}

}  // namespace fdbutil::terminal
