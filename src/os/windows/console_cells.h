#pragma once
// The Windows console as a grid of cells and a queue of key events: the visible window,
// cells written in rectangles, the cursor, and the events that are waiting.

#include <cstddef>
#include <optional>
#include <vector>

#include "os/console_records.h"
#include "os/native_handle.h"
#include "os/terminal.h"

namespace fdbutil {

namespace console_cells {

// The part of the console's buffer that the window shows, counted from 0 in the buffer.
struct Window {
  int top = 0;
  int left = 0;
  TerminalSize size;
};
// Nothing when `output` is no console.
std::optional<Window> WindowOf(NativeHandle output);

// Writes `rows` x `columns` cells, row by row, with their top-left cell at `top`, `left` of
// the buffer. Cells outside the buffer are dropped.
void WriteCells(NativeHandle output, int top, int left, int rows, int columns,
                const std::vector<ConsoleCell>& cells);
// Scrolls what the window shows up by one row, as the console's own output does at the
// window's last row: the window moves down where the buffer goes on below it, and the
// buffer's rows move up where it does not. What the new last row holds is left to be written.
void ScrollWindowUp(NativeHandle output);
void SetCursorPosition(NativeHandle output, int top, int left);
void SetCursorVisible(NativeHandle output, bool visible);

// What the console input has waiting, taken without waiting: up to `most` of its events (how
// many were taken, those of other kinds included), the key events among them, whether the
// buffer's size changed, and whether the input cannot be read (its console has gone). Events
// not taken stay in the console's buffer, in order, for the next call or for whoever reads
// the console next.
struct Events {
  std::size_t taken = 0;
  std::vector<ConsoleKeyEvent> keys;
  bool resized = false;
  bool ended = false;
};
Events TakeWaitingEvents(NativeHandle input, std::size_t most);
// One event, waited for a moment at most (a tenth of a second), for a console that has been
// quiet for a while. A console that has gone (Wine's, once its terminal hangs up) tells so
// only to a read that waits for its next event: neither its other calls nor a wait on its
// handle ever fail. The read ends within the moment, so that it never outlasts the call.
Events AwaitEventBriefly(NativeHandle input);

}  // namespace console_cells
}  // namespace fdbutil
