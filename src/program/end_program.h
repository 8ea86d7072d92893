#pragma once
// The end of a started run, the only way out of it, and the ends that lead there.

namespace fdbutil {

class TextConsole;

// From now on the run ends through `console`: a failure's report is written through it and
// ends the program, a termination signal ends the program at the next safe point, and a
// resize asks it for a repaint. Start-up calls it once the console and the terminal session
// are up.
void PrepareEnd(TextConsole& console);

// The only way out of a started run: releases the open files, prompts after a failure when
// both standard streams are the terminal, gives the terminal back, writes the file and the
// reason of a failure that concerns a file on standard error, and exits with the failure
// code (0 after a normal end).
[[noreturn]] void EndProgram();

// Shows the cursor where the screen left it and puts back the terminal settings found at
// start. Safe to call any number of times; the first call does the work.
void GiveTerminalBack();

}  // namespace fdbutil
