#include "os/terminal_session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "os/terminal.h"

namespace fdbutil {
namespace {

// Constant-initialized, so that a signal handler never meets it being constructed.
constinit TerminalSession session;

void WriteRaw(int fd, std::string_view bytes) {
  if (fd >= 0) [[maybe_unused]]
    ssize_t ignored = write(fd, bytes.data(), bytes.size());
}

// For the stop handler, which nothing can interrupt once it waits for an output that takes
// nothing (a stalled link): the sequence goes out only when the output takes bytes within a
// moment, long enough for a slow serial line to make room.
void WriteIfTaken(int fd, std::string_view bytes) {
  constexpr int kRoomWaitMilliseconds = 500;
  pollfd output{fd, POLLOUT, 0};
  if (fd >= 0 && poll(&output, 1, kRoomWaitMilliseconds) == 1 && (output.revents & POLLOUT) != 0) {
    WriteRaw(fd, bytes);
  }
}

}  // namespace

TerminalSession& Session() {
  return session;
}

void TerminalSession::Enter(int keyboard, int input, int cursorOutput) {
  cursorOutput_ = cursorOutput;
  keyboard_ = -1;
  if (keyboard >= 0 && tcgetattr(keyboard, &settingsAtStart_) == 0) {
    rawSettings_ = settingsAtStart_;
    cfmakeraw(&rawSettings_);
    rawSettings_.c_cc[VMIN] = 1;
    rawSettings_.c_cc[VTIME] = 0;
    tcsetattr(keyboard, TCSADRAIN, &rawSettings_);
    // What the terminal took of them, for the continue after a stop.
    tcgetattr(keyboard, &rawSettings_);
    keyboard_ = keyboard;
    discardTypedOnLeave_ = keyboard != input;
  }
  held_ = 1;
}

void TerminalSession::Leave() {
  const bool hadSettings = HasSettings();
  held_ = 0;
  if (!hadSettings) return;
  const int when = discardTypedOnLeave_ ? TCSAFLUSH : TCSADRAIN;
  if (tcsetattr(keyboard_, when, &settingsAtStart_) == 0 || errno != EINTR) return;
  // A signal cut the wait for an output that does not drain: the settings go back at once.
  if (discardTypedOnLeave_) tcflush(keyboard_, TCIFLUSH);
  tcsetattr(keyboard_, TCSANOW, &settingsAtStart_);
}

void TerminalSession::ShowCursor() const {
  if (held_ != 0) WriteRaw(cursorOutput_, terminal::kShowCursor);
}

void TerminalSession::Stop() const {
  if (held_ == 0) return;
  WriteIfTaken(cursorOutput_, terminal::kSgrReset);
  WriteIfTaken(cursorOutput_, terminal::kShowCursor);
  if (HasSettings()) tcsetattr(keyboard_, TCSADRAIN, &settingsAtStart_);
}

void TerminalSession::Continue() const {
  if (held_ == 0) return;
  if (HasSettings()) tcsetattr(keyboard_, TCSADRAIN, &rawSettings_);
  WriteIfTaken(cursorOutput_, terminal::kHideCursor);
}

}  // namespace fdbutil
