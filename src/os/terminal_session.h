#pragma once
// The one owner of the user's terminal for the run: its settings, raw mode, stop and continue.

#include <termios.h>

#include <csignal>

namespace fdbutil {

// The terminal that the keys are typed on, for as long as the run holds it: the settings found
// on it at the start, the raw settings that the run uses, and the output whose cursor the
// screen hides. Start-up enters it, the end of the program leaves it, and the stop handler
// gives it back and takes it again. It keeps plain data only and makes only async-signal-safe
// calls, so that a signal handler and an end without memory can use it.
class TerminalSession {
 public:
  // Takes `keyboard` into raw mode: no echo, no line editing, no signal keys, no flow control.
  // `keyboard` is -1 when no terminal is at hand; `input` is standard input, which keys typed
  // on another keyboard never reach; `cursorOutput` gets the cursor sequences of a stop and a
  // continue, -1 when nothing paints a screen. Settings that cannot be read are left alone.
  void Enter(int keyboard, int input, int cursorOutput);
  // Puts back the settings found at the start, once the output has gone out. Keys typed on a
  // keyboard that was not the input were never read: they are thrown away with it, so that
  // the shell does not get them either. Only the first call after Enter does anything; a stop
  // afterwards leaves the terminal alone.
  void Leave();
  // Shows the cursor on the output that the screen hid it on (for an end that can no longer
  // paint the screen); nothing after Leave.
  void ShowCursor() const;

  // For the stop handler: gives the terminal back before the process stops (the settings found
  // at the start, the cursor shown), and takes it again once it continues. They wait no more
  // than a moment for an output that takes nothing: its cursor sequence is then left out.
  void Stop() const;
  void Continue() const;

 private:
  bool HasSettings() const { return held_ != 0 && keyboard_ >= 0; }

  int keyboard_ = -1;
  int cursorOutput_ = -1;
  bool discardTypedOnLeave_ = false;
  termios settingsAtStart_{};
  termios rawSettings_{};
  // Set by Enter and cleared by Leave; a stop handler may read it between the two.
  volatile std::sig_atomic_t held_ = 0;
};

// The run's terminal session.
TerminalSession& Session();

}  // namespace fdbutil
