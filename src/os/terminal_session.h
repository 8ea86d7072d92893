#pragma once
// The one owner of the user's terminal for the run: its settings, raw mode, and on POSIX stop
// and continue.

#include "os/native_handle.h"

namespace fdbutil {

// The terminal that the keys are typed on, for as long as the run holds it: the settings found
// on it at the start, the raw settings that the run uses, and the output whose cursor the
// screen hides. Start-up enters it, the end of the program leaves it. Its state lives with the
// system's implementation, as plain data, and it makes only calls that a signal handler and
// an end without memory may make.
class TerminalSession {
 public:
  // Takes `keyboard` into raw mode: no echo, no line editing, no signal keys, no flow control;
  // on Windows the console's input gives every key as it is and tells of size changes.
  // `keyboard` is kNoHandle when no terminal is at hand; `input` is standard input, which
  // keys typed on another keyboard never reach; `cursorOutput` gets the cursor of the screen,
  // kNoHandle when nothing paints a screen. Settings that cannot be read are left alone.
  void Enter(NativeHandle keyboard, NativeHandle input, NativeHandle cursorOutput) const;
  // Puts back the settings found at the start, once the output has gone out. Keys typed on a
  // keyboard that was not the input were never read: they are thrown away with it, so that
  // the shell does not get them either. Only the first call after Enter does anything; a stop
  // afterwards leaves the terminal alone.
  void Leave() const;
  // Shows the cursor on the output that the screen hid it on, for an end that does not paint
  // the screen again; nothing after Leave.
  void ShowCursor() const;
};

// The run's terminal session.
const TerminalSession& Session();

}  // namespace fdbutil
