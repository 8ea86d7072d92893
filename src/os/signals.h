#pragma once
// The ends that come from outside the program: the handlers that only take note, the wake-up
// that a wait watches, and the safe points that act. On POSIX these are signals; on Windows
// the events of the console (Ctrl-Break, its close, logoff, shutdown), which end the program
// as SIGTERM does.

#include <atomic>
#include <chrono>

#include "os/native_handle.h"

namespace fdbutil {

// Termination signals from other processes (the keyboard sends none in raw mode), a resized
// terminal, and stop and continue. The handlers only take note, except around a stop, where
// the terminal session gives the terminal back and takes it again; the program acts on the
// notes at its next safe point.
void InstallSignalHandlers();

// Becomes ready to read (a pipe on POSIX, an event on Windows) when a signal has been noted:
// a wait for input watches it too.
NativeHandle SignalWakeHandle();

namespace signal_notes {

// Set by every note, cleared by the safe point that acts on them. A signal handler may set
// it, and on Windows the thread that the console's events run on.
extern std::atomic<int> waiting;
static_assert(std::atomic<int>::is_always_lock_free);
void ActOnNotes();

}  // namespace signal_notes

// A safe point, called between steps and whenever a signal interrupts a wait, a write or any
// other system call: a noted termination ends the run here (EndRun, run/run_end.h).
// Once a termination has been noted, every system call that waits is interrupted again within
// a second, so that none outlives the signal. Without a note it only tests a flag, cheap
// enough for the pass's loop.
inline void ServicePendingSignals() {
  if (signal_notes::waiting.load(std::memory_order_relaxed) != 0) signal_notes::ActOnNotes();
}

// Sleeps for `pause`, acting on every termination noted meanwhile.
void SleepServicingSignals(std::chrono::milliseconds pause);

// Whether the screen must be painted again in full, after a resize or after a continue; the
// request is taken, so that it is acted on once.
bool TakeRepaintRequest();

// Whether the console delivered Ctrl-C as an event of its own instead of as a key (Wine does,
// even with the console's processing of it off); the note is taken, so that it becomes one
// key. Never on POSIX, where the terminal in raw mode sends Ctrl-C as a byte.
bool TakeConsoleInterrupt();

// Whether the program is ending on a signal. The end is entered only once, from the first
// safe point after the note; from then on an output that takes nothing (a full pipe nobody
// reads, a stalled terminal) cannot keep the program, since every write or drain that waits
// is interrupted within a second, and the writer gives up what is left.
bool EndingOnSignal();

// Ends the process the way the signal would have, so that the parent sees what happened.
[[noreturn]] void EndBySignal(int signal);

}  // namespace fdbutil
