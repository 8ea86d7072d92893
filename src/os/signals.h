#pragma once
// Signals: the handlers that only take note, the wake-up pipe, and the safe points that act.

#include <csignal>

namespace fdbutil {

// Termination signals from other processes (the keyboard sends none in raw mode), a resized
// terminal, and stop and continue. The handlers only take note, except around a stop, where
// the terminal session gives the terminal back and takes it again; the program acts on the
// notes at its next safe point.
void InstallSignalHandlers();

// Becomes readable when a signal has been noted: a wait for input watches it too.
int SignalWakeFd();

namespace signal_notes {

// Set by every note, cleared by the safe point that acts on them.
extern volatile std::sig_atomic_t waiting;
void ActOnNotes();

}  // namespace signal_notes

// A safe point, called between steps and whenever a signal interrupts a wait, a write or any
// other system call: a noted termination ends the run here (EndRun, failure/run_state.h).
// Once a termination has been noted, every system call that waits is interrupted again within
// a second, so that none outlives the signal. Without a note it only tests a flag, cheap
// enough for the pass's loop.
inline void ServicePendingSignals() {
  if (signal_notes::waiting != 0) signal_notes::ActOnNotes();
}

// Whether the screen must be painted again in full, after a resize or after a continue; the
// request is taken, so that it is acted on once.
bool TakeRepaintRequest();

// Whether the program is ending on a signal. The end is entered only once, from the first
// safe point after the note; from then on an output that takes nothing (a full pipe nobody
// reads, a stalled terminal) cannot keep the program, since every write or drain that waits
// is interrupted within a second, and the writer gives up what is left.
bool EndingOnSignal();

// Ends the process the way the signal would have, so that the parent sees what happened.
[[noreturn]] void EndBySignal(int signal);

}  // namespace fdbutil
