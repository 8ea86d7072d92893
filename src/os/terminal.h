#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/terminal_painter.h"

namespace fdbutil::terminal {

bool IsTerminal(int fd);
// Raw mode: no echo, no line editing, no signal keys, no flow control. Returns the settings
// found, to be put back at the end; nothing when the settings cannot be read.
std::optional<termios> EnterRawMode(int fd);
// Puts the settings back once the output has gone out; with `discardTyped`, what was typed
// but not read is thrown away at the same moment.
void RestoreMode(int fd, const termios& settings, bool discardTyped = false);
TerminalSize SizeOf(int fd);
enum class Written { kAll, kInterrupted, kFailed };
// Writes the bytes until all are out, the output fails (a closed pipe, a full disk: the text
// is lost), or a write is cut short, as a signal cuts one that waits for a full output:
// `bytes` then keeps what is left, so that the caller can act on the signal first.
Written WriteUntilInterrupted(int fd, std::string_view& bytes);
// Writes all bytes, going on after every interruption. A failing output loses the text, and
// the program goes on unless it asks for the result: false then.
bool WriteAll(int fd, std::string_view bytes);

enum class Wait { kReadable, kTimedOut, kInterrupted };
// Waits up to `milliseconds` (-1: without limit) for input to read; `wakeFd` becoming
// readable ends the wait as an interruption.
Wait WaitReadable(int fd, int milliseconds, int wakeFd = -1);
struct ReadResult {
  std::string bytes;
  bool ended = false;  // the end of the input, or an input that cannot be read
};
// Reads at most `most` bytes; a signal that interrupts the read gives no bytes and no end.
ReadResult Read(int fd, std::size_t most);
// Throws away what was typed but not read yet.
void DiscardInput(int fd);

}  // namespace fdbutil::terminal
