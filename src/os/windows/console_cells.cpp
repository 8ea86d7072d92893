/*
 * Paints character cells and takes key and resize events through the Windows console's own calls.
 * Rows and columns count from the top left of the screen buffer, and WindowOf tells which part of
 * it is visible. Waiting and briefly awaited input both pass through ReadEvents, which turns the
 * system's records into one Events value. No state is kept here between calls.
 */
#include "os/windows/console_cells.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "os/error_mapping.h"
#include "os/windows/handle.h"
#include "os/windows/interrupted_call.h"

namespace fdbutil::console_cells {
namespace {

// A console takes one write of a limited size (64 KiB of cells on older systems): larger
// rectangles go out in bands of whole rows.
constexpr int kMostCellsPerWrite = 8000;

void WriteBand(HANDLE output, int top, int left, int rows, int columns, const ConsoleCell* cells) {
  std::vector<CHAR_INFO> band(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (std::size_t i = 0; i < band.size(); ++i) {
    band[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].character);
    band[i].Attributes = cells[i].attribute;
  }
  // The right and bottom edges are inclusive, hence the -1: 80 columns from column 10 end at
  // column 89.
  SMALL_RECT area{static_cast<SHORT>(left), static_cast<SHORT>(top),
                  static_cast<SHORT>(left + columns - 1), static_cast<SHORT>(top + rows - 1)};
  WriteConsoleOutputW(output, band.data(), {static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                      {0, 0}, &area);
}

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record) {
  const DWORD state = record.dwControlKeyState;
  ConsoleKeyEvent event;
  event.down = record.bKeyDown != FALSE;
  event.virtualKey = record.wVirtualKeyCode;
  event.scanCode = record.wVirtualScanCode;
  event.character = static_cast<char16_t>(record.uChar.UnicodeChar);
  event.shift = (state & SHIFT_PRESSED) != 0;
  event.control = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  event.alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  event.repeatCount = record.wRepeatCount;
  return event;
}

// Call it straight after the failed call, because it reads the system's last error. An
// interruption leaves `ended` false, so the caller can tell it from an input that is gone.
Events EndedUnlessInterrupted() {
  Events events;
  events.ended = !InterruptedCall(LastSystemError());
  return events;
}

// Only keys and size changes count; mouse, focus and menu events are dropped.
Events ReadEvents(HANDLE input, DWORD count) {
  std::array<INPUT_RECORD, 64> records{};
  DWORD read = 0;
  // Waits while the queue is empty. At most 64 records are taken at once; the rest stay queued for
  // a later call.
  if (ReadConsoleInputW(input, records.data(), std::min<DWORD>(count, records.size()), &read) ==
      FALSE) {
    return EndedUnlessInterrupted();
  }
  Events events;
  // Counts the dropped records too, so it can exceed the number of keys.
  events.taken = read;
  for (DWORD i = 0; i < read; ++i) {
    if (records[i].EventType == KEY_EVENT) {
      events.keys.push_back(KeyEventOf(records[i].Event.KeyEvent));
    } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      events.resized = true;
    }
  }
  return events;
}

// A focus event, which the console also sends of itself and which no program takes for a key.
VOID CALLBACK EndTheRead(void* input, BOOLEAN) {
  INPUT_RECORD record{};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = TRUE;
  DWORD written = 0;
  WriteConsoleInputW(static_cast<HANDLE>(input), &record, 1, &written);
}

}  // namespace

std::optional<Window> WindowOf(NativeHandle output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(AsHandle(output), &info)) return std::nullopt;
  const SMALL_RECT& shown = info.srWindow;
  // Both edges are inclusive: a window from row 100 to row 124 has 25 rows.
  return Window{
      shown.Top, shown.Left, {shown.Bottom - shown.Top + 1, shown.Right - shown.Left + 1}};
}

void WriteCells(NativeHandle output, int top, int left, int rows, int columns,
                const std::vector<ConsoleCell>& cells) {
  // Also keeps the division below from dividing by zero.
  if (rows <= 0 || columns <= 0) return;
  // With 120 columns a band has 66 rows, so 200 rows go out as 66, 66, 66 and 2. At least one row
  // per band keeps the loop advancing even when a single row exceeds the limit.
  const int bandRows = std::max(1, kMostCellsPerWrite / columns);
  for (int row = 0; row < rows; row += bandRows) {
    WriteBand(AsHandle(output), top + row, left, std::min(bandRows, rows - row), columns,
              cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns));
  }
}

void ScrollWindowUp(NativeHandle output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(AsHandle(output), &info)) return;
  // While the buffer has rows below the window, only the window moves and no text is lost. FALSE
  // makes the rectangle an offset to the current edges.
  if (info.srWindow.Bottom + 1 < info.dwSize.Y) {
    const SMALL_RECT oneRowDown{0, 1, 0, 1};
    SetConsoleWindowInfo(AsHandle(output), FALSE, &oneRowDown);
    return;
  }
  const SMALL_RECT buffer{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                          static_cast<SHORT>(info.dwSize.Y - 1)};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = info.wAttributes;
  // The window is at the buffer's end, so the contents move up instead: the top row drops out, and
  // the freed bottom row is filled with blanks in the current attributes.
  ScrollConsoleScreenBufferW(AsHandle(output), &buffer, nullptr, {0, -1}, &blank);
}

void SetCursorPosition(NativeHandle output, int top, int left) {
  SetConsoleCursorPosition(AsHandle(output), {static_cast<SHORT>(left), static_cast<SHORT>(top)});
}

void SetCursorVisible(NativeHandle output, bool visible) {
  CONSOLE_CURSOR_INFO cursor{};
  // Read first, so that setting the visibility keeps the cursor's size.
  if (!GetConsoleCursorInfo(AsHandle(output), &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(AsHandle(output), &cursor);
}

Events TakeWaitingEvents(NativeHandle input, std::size_t most) {
  DWORD waiting = 0;
  if (GetNumberOfConsoleInputEvents(AsHandle(input), &waiting) == FALSE) {
    return EndedUnlessInterrupted();
  }
  const auto asked = static_cast<DWORD>(std::min<std::size_t>(waiting, most));
  // Asking for no records must not reach ReadEvents, whose read would wait for input.
  return asked == 0 ? Events{} : ReadEvents(AsHandle(input), asked);
}

// Once the moment is over, a record that gives no key ends the read.
Events AwaitEventBriefly(NativeHandle input) {
  constexpr DWORD kMomentMilliseconds = 100;
  HANDLE timer = nullptr;
  // The timer fires once, since its period is 0. Without it the read below could wait without
  // limit, so a failure here returns at once.
  if (CreateTimerQueueTimer(&timer, nullptr, EndTheRead, AsHandle(input), kMomentMilliseconds, 0,
                            WT_EXECUTEONLYONCE) == FALSE) {
    return {};
  }
  // If a key ends the read just as the timer fires, the focus record stays queued, and a later
  // read drops it.
  Events events = ReadEvents(AsHandle(input), 1);
  // Waits for the timer's write, if it has begun: nothing of it outlasts the call.
  DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
  return events;
}

}  // namespace fdbutil::console_cells
