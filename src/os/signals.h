#pragma once

#include <termios.h>

namespace fdbutil {

// Termination signals from other processes (the keyboard sends none in raw mode), a resized
// terminal, and stop and continue. The handlers only take note, except around a stop; the
// program acts on the notes at its next safe point.
void InstallSignalHandlers();
// Lets a stop give the terminal back (the settings found on the keyboard's terminal, and the
// cursor on the output) and a continue take it again. An output of -1 gets no sequences.
void PrepareForStops(int keyboard, int output, const termios* saved);
// Becomes readable when a signal has been noted: a wait for input watches it too.
int SignalWakeFd();
// Called between steps, and when a signal interrupts a write: a noted termination ends the
// program with the terminal restored and the open files closed, and a resize asks the
// console for a full repaint.
void ServicePendingSignals();
// Whether the program is ending on a signal: a write interrupted then gives up what is left.
bool EndingOnSignal();

}  // namespace fdbutil
