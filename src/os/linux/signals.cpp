#include "os/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "os/linux/terminal_stop.h"
#include "run/run_end.h"

namespace fdbutil {
namespace {

// The first termination signal noted: the program ends by that one.
volatile std::sig_atomic_t pendingTermination = 0;
volatile std::sig_atomic_t pendingRepaint = 0;
bool endingOnSignal = false;
// How long a system call that waits goes on at most once a termination has been noted: the
// timer interrupts it again and again, so that a call that began just after the last look
// at the notes, or a step of the end that waits for an output that takes nothing, still
// comes to a safe point.
constexpr unsigned kInterruptSeconds = 1;
// Each note also puts a byte into this pipe, so that a wait that began just after the last
// look at the notes still wakes up.
int wakePipe[2] = {-1, -1};

void WakeUp() {
  const int savedErrno = errno;
  // The byte goes first: a drain that clears the flag in between reads it or leaves the
  // flag set for the next drain.
  if (wakePipe[1] >= 0) [[maybe_unused]]
    ssize_t ignored = write(wakePipe[1], "!", 1);
  signal_notes::waiting.store(1, std::memory_order_relaxed);
  errno = savedErrno;
}

void NoteTermination(int signal) {
  if (pendingTermination == 0) pendingTermination = signal;
  alarm(kInterruptSeconds);
  WakeUp();
}

void NoteResize(int) {
  pendingRepaint = 1;
  WakeUp();
}

void DrainWakeUps() {
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read or poll returns, so the note is seen
  sigaction(signal, &action, nullptr);
}

// A parent that ignores a signal for the program (nohup SIGHUP, a script's background job
// SIGINT and SIGQUIT) asks that it not end the program.
bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Gives the terminal back while stopped, and takes it again on continue.
void StopAndContinue(int) {
  const int savedErrno = errno;
  GiveTerminalBackForStop();
  std::signal(SIGTSTP, SIG_DFL);
  // The handler runs with SIGTSTP blocked: raised while blocked, it would only be delivered
  // to the handler again on return, and the program would never stop.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Execution resumes here on SIGCONT.
  Install(SIGTSTP, StopAndContinue);
  TakeTerminalAfterContinue();
  pendingRepaint = 1;
  errno = savedErrno;
  WakeUp();
}

}  // namespace

namespace signal_notes {

std::atomic<int> waiting = 0;

// The end is entered once: its own steps reach safe points too, and must not start it anew.
void ActOnNotes() {
  // Before the notes are read: a signal that comes meanwhile sets it again.
  waiting.store(0, std::memory_order_relaxed);
  DrainWakeUps();
  if (pendingTermination != 0 && !endingOnSignal) {
    endingOnSignal = true;
    EndRun({RunEnding::Cause::kSignal, {}, pendingTermination});
  }
}

}  // namespace signal_notes

void InstallSignalHandlers() {
  if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit then fails with EFBIG, which reports a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every other signal that would end the program and can be caught ends it the same way,
  // unless it was ignored at the start. SIGALRM is also the timer that interrupts the calls
  // that wait once a termination has been noted.
  for (int signal :
       {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF}) {
    if (!IgnoredAtStart(signal)) Install(signal, NoteTermination);
  }
  Install(SIGALRM, NoteTermination);
  Install(SIGWINCH, NoteResize);
  Install(SIGTSTP, StopAndContinue);
}

NativeHandle SignalWakeHandle() {
  return wakePipe[0];
}

void SleepServicingSignals(std::chrono::milliseconds pause) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
  timespec left{static_cast<time_t>(seconds.count()),
                static_cast<long>(std::chrono::nanoseconds(pause - seconds).count())};
  while (nanosleep(&left, &left) != 0) ServicePendingSignals();
}

bool TakeRepaintRequest() {
  if (pendingRepaint == 0) return false;
  pendingRepaint = 0;
  return true;
}

bool TakeConsoleInterrupt() {
  return false;
}

bool EndingOnSignal() {
  return endingOnSignal;
}

void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace fdbutil
