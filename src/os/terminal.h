#pragma once
// The standard streams and the terminal's input and output as system calls: streams started
// closed, the terminal's size, writes that a signal may cut short, waits for input, reads, and
// the few plain sequences that need no building.

#include <cstddef>
#include <string>
#include <string_view>

#include "os/native_handle.h"

namespace fdbutil {

enum class StandardStream { kInput, kOutput, kError };

// The handle of a standard stream, as the program was started with it.
NativeHandle StandardHandle(StandardStream stream);

// Opens every standard stream that the program was started without on the null device, so
// that a closed standard input reads as one that has ended and a closed standard output takes
// the texts. This must come before anything else opens a file or a pipe: on POSIX the lowest
// free handle would become standard input or output, and the program would read its own
// output as keys. A stream that cannot be opened so stops the program with "Path/File access
// error".
void OpenClosedStandardStreams();

// The size of a terminal window in character cells. A terminal that does not tell is taken
// for one of the text screen's size.
struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

namespace terminal {

// Plain sequences, also for a signal handler and for an end without memory, which may not
// build strings.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kSgrReset = "\x1b[0m";

// A terminal on POSIX, the console on Windows.
bool IsTerminal(NativeHandle stream);
TerminalSize SizeOf(NativeHandle stream);
enum class Written { kAll, kInterrupted, kFailed };
// Writes the bytes until all are out, the output fails (a closed pipe, a full disk: the text
// is lost), or a write is cut short, as a signal cuts one that waits for a full output:
// `bytes` then keeps what is left, so that the caller can act on the signal first. The
// Windows console takes the bytes as UTF-8.
Written WriteUntilInterrupted(NativeHandle stream, std::string_view& bytes);
// Writes all bytes, going on after every interruption once a termination signal noted
// meanwhile has been acted on (os/signals.h). A failing output loses the text, and the
// program goes on unless it asks for the result: false then.
bool WriteAll(NativeHandle stream, std::string_view bytes);
// The same, except that once the program ends on a signal, what the output does not take at
// once is given up: the end must not wait for an output that takes nothing.
void WriteUnlessEnding(NativeHandle stream, std::string_view bytes);

enum class Wait { kReadable, kTimedOut, kInterrupted };
// Waits up to `milliseconds` (-1: without limit) for input to read; `wake` becoming ready
// ends the wait as an interruption.
Wait WaitReadable(NativeHandle stream, int milliseconds, NativeHandle wake = kNoHandle);
struct ReadResult {
  std::string bytes;
  bool ended = false;  // the end of the input, or an input that cannot be read
};
// Reads at most `most` bytes; a signal that interrupts the read gives no bytes and no end.
ReadResult Read(NativeHandle stream, std::size_t most);
// Throws away what was typed but not read yet.
void DiscardInput(NativeHandle stream);

}  // namespace terminal
}  // namespace fdbutil
