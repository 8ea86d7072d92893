#include "os/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "console/terminal_painter.h"
#include "console/text_console.h"
#include "failure/run_state.h"
#include "program/end_program.h"
#include "program/terminal_restore.h"

namespace fdbutil {
namespace {

volatile std::sig_atomic_t pendingTermination = 0;
volatile std::sig_atomic_t pendingRepaint = 0;
bool endingOnSignal = false;
// How long the end after a signal waits at most for an output that takes nothing.
constexpr unsigned kEndingOutputSeconds = 1;
// Each note also puts a byte into this pipe, so that a wait that began just after the last
// look at the notes still wakes up.
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t wakeUpsWaiting = 0;

// What a stop needs inside the handler, kept where async-signal-safe code can reach it.
struct StopContext {
  int keyboard = -1;
  int output = -1;
  termios saved{};
  termios raw{};
  bool haveModes = false;
};
StopContext stopContext;

void WriteRaw(int fd, std::string_view bytes) {
  if (fd >= 0) [[maybe_unused]]
    ssize_t ignored = write(fd, bytes.data(), bytes.size());
}

void WakeUp() {
  const int savedErrno = errno;
  // The byte goes first: a drain that clears the flag in between reads it or leaves the
  // flag set for the next drain.
  WriteRaw(wakePipe[1], "!");
  wakeUpsWaiting = 1;
  errno = savedErrno;
}

void NoteTermination(int signal) {
  pendingTermination = signal;
  WakeUp();
}

void NoteResize(int) {
  pendingRepaint = 1;
  WakeUp();
}

// Only after a note: this runs between the blocks of a pass, where a system call would cost.
void DrainWakeUps() {
  if (wakeUpsWaiting == 0) return;
  wakeUpsWaiting = 0;
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Gives the terminal back while stopped, and takes it again on continue.
void StopAndContinue(int) {
  const int savedErrno = errno;
  WriteRaw(stopContext.output, TerminalPainter::kSgrReset);
  WriteRaw(stopContext.output, TerminalPainter::kShowCursor);
  if (stopContext.haveModes) tcsetattr(stopContext.keyboard, TCSADRAIN, &stopContext.saved);
  std::signal(SIGTSTP, SIG_DFL);
  // The handler runs with SIGTSTP blocked: raised while blocked, it would only be delivered
  // to the handler again on return, and the program would never stop.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Execution resumes here on SIGCONT.
  struct sigaction again {};
  again.sa_handler = StopAndContinue;
  sigaction(SIGTSTP, &again, nullptr);
  if (stopContext.haveModes) tcsetattr(stopContext.keyboard, TCSADRAIN, &stopContext.raw);
  WriteRaw(stopContext.output, TerminalPainter::kHideCursor);
  pendingRepaint = 1;
  errno = savedErrno;
  WakeUp();
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read or poll returns, so the note is seen
  sigaction(signal, &action, nullptr);
}

[[noreturn]] void EndOnSignal(int signal) {
  Run().openFiles.CloseAll();
  // An output that takes nothing (a full pipe nobody reads, a stalled terminal) must not keep
  // the program: the alarm interrupts the writes of the end, which then give up.
  endingOnSignal = true;
  alarm(kEndingOutputSeconds);
  RestoreTerminal();
  // End the way the signal would have, so that the parent sees what happened.
  std::signal(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void InstallSignalHandlers() {
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit then fails with EFBIG, which reports a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every other signal that would end the program and can be caught ends it the same way.
  for (int signal :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF}) {
    Install(signal, NoteTermination);
  }
  Install(SIGWINCH, NoteResize);
}

void PrepareForStops(int keyboard, int output, const termios* saved) {
  stopContext.keyboard = keyboard;
  stopContext.output = output;
  if (saved != nullptr) {
    stopContext.saved = *saved;
    tcgetattr(keyboard, &stopContext.raw);
    stopContext.haveModes = true;
  }
  Install(SIGTSTP, StopAndContinue);
}

bool EndingOnSignal() {
  return endingOnSignal;
}

int SignalWakeFd() {
  return wakePipe[0];
}

void ServicePendingSignals() {
  DrainWakeUps();
  if (pendingTermination != 0) EndOnSignal(pendingTermination);
  if (pendingRepaint != 0 && Run().console != nullptr) {
    pendingRepaint = 0;
    Run().console->RequestRepaint();
  }
}

}  // namespace fdbutil
