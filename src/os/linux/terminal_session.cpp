#include "os/terminal_session.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "os/linux/descriptor.h"
#include "os/linux/terminal_stop.h"
#include "os/terminal.h"

namespace fdbutil {
namespace {

struct SessionState {
  int keyboard = -1;
  int cursorOutput = -1;
  bool discardTypedOnLeave = false;
  termios settingsAtStart{};
  termios rawSettings{};
  // Set by Enter and cleared by Leave; a stop handler may read it between the two.
  volatile std::sig_atomic_t held = 0;

  bool HasSettings() const { return held != 0 && keyboard >= 0; }
};

// Constant-initialized, so that a signal handler never meets it being constructed.
constinit SessionState state;
constinit const TerminalSession session;

void WriteRaw(int fd, std::string_view bytes) {
  if (fd >= 0) [[maybe_unused]]
    ssize_t ignored = write(fd, bytes.data(), bytes.size());
}

// For the stop handler, which nothing can interrupt once it waits for an output that takes
// nothing (a stalled link): the sequence goes out only when the output has room for it at
// once. A terminal that keeps a queue of its own, a slow serial line, would not empty it
// within any wait short enough for a stop.
void WriteIfTaken(int fd, std::string_view bytes) {
  pollfd output{fd, POLLOUT, 0};
  if (fd >= 0 && poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0) WriteRaw(fd, bytes);
}

// The stop handler never waits for the output to drain (TCSADRAIN): over a stalled link
// that wait has no end, and no signal ends it from within a handler.
void SetInHandler(const termios& settings) {
  if (state.HasSettings()) tcsetattr(state.keyboard, TCSANOW, &settings);
}

}  // namespace

const TerminalSession& Session() {
  return session;
}

void TerminalSession::Enter(NativeHandle keyboard, NativeHandle input,
                            NativeHandle cursorOutput) const {
  const int terminal = Descriptor(keyboard);
  state.cursorOutput = Descriptor(cursorOutput);
  state.keyboard = -1;
  if (terminal >= 0 && tcgetattr(terminal, &state.settingsAtStart) == 0) {
    state.rawSettings = state.settingsAtStart;
    cfmakeraw(&state.rawSettings);
    state.rawSettings.c_cc[VMIN] = 1;
    state.rawSettings.c_cc[VTIME] = 0;
    tcsetattr(terminal, TCSADRAIN, &state.rawSettings);
    // What the terminal took of them, for the continue after a stop.
    tcgetattr(terminal, &state.rawSettings);
    state.keyboard = terminal;
    state.discardTypedOnLeave = keyboard != input;
  }
  state.held = 1;
}

void TerminalSession::Leave() const {
  const bool hadSettings = state.HasSettings();
  state.held = 0;
  if (!hadSettings) return;
  const int when = state.discardTypedOnLeave ? TCSAFLUSH : TCSADRAIN;
  if (tcsetattr(state.keyboard, when, &state.settingsAtStart) == 0 || errno != EINTR) return;
  // A signal cut the wait for an output that does not drain: the settings go back at once.
  if (state.discardTypedOnLeave) tcflush(state.keyboard, TCIFLUSH);
  tcsetattr(state.keyboard, TCSANOW, &state.settingsAtStart);
}

void TerminalSession::ShowCursor() const {
  if (state.held != 0) WriteRaw(state.cursorOutput, terminal::kShowCursor);
}

void GiveTerminalBackForStop() {
  if (state.held == 0) return;
  WriteIfTaken(state.cursorOutput, terminal::kSgrReset);
  WriteIfTaken(state.cursorOutput, terminal::kShowCursor);
  SetInHandler(state.settingsAtStart);
}

void TakeTerminalAfterContinue() {
  if (state.held == 0) return;
  SetInHandler(state.rawSettings);
  WriteIfTaken(state.cursorOutput, terminal::kHideCursor);
}

}  // namespace fdbutil
