#include "os/console_cells.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <vector>

namespace fdbutil::console_cells {
namespace {

HANDLE HandleOf(NativeHandle handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the number is a handle the system gave.
  return reinterpret_cast<HANDLE>(handle);
}

// A console takes one write of a limited size (64 KiB of cells on older systems): larger
// rectangles go out in bands of whole rows.
constexpr int kMostCellsPerWrite = 8000;

void WriteBand(HANDLE output, int top, int left, int rows, int columns, const ConsoleCell* cells) {
  std::vector<CHAR_INFO> band(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (std::size_t i = 0; i < band.size(); ++i) {
    band[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].character);
    band[i].Attributes = cells[i].attribute;
  }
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

// The events that a thread of its own has read from the console's input and the main thread
// has not taken yet. It lives as long as the process, the thread included: nothing of it is
// ever destroyed, so that the end of the program never meets the thread using it.
struct EventReader {
  HANDLE input = nullptr;
  SRWLOCK lock = SRWLOCK_INIT;
  std::vector<INPUT_RECORD> records;
  bool ended = false;
  // Set while records wait or the input has ended.
  HANDLE ready = nullptr;
};

DWORD WINAPI ReadEvents(void* argument) {
  EventReader& reader = *static_cast<EventReader*>(argument);
  std::array<INPUT_RECORD, 64> records{};
  for (;;) {
    DWORD read = 0;
    const bool readable =
        ReadConsoleInputW(reader.input, records.data(), records.size(), &read) != FALSE;
    AcquireSRWLockExclusive(&reader.lock);
    if (readable) {
      // Only keys and size changes count; mouse, focus and menu events would only pile up.
      std::copy_if(records.begin(), records.begin() + read, std::back_inserter(reader.records),
                   [](const INPUT_RECORD& record) {
                     return record.EventType == KEY_EVENT ||
                            record.EventType == WINDOW_BUFFER_SIZE_EVENT;
                   });
    } else {
      reader.ended = true;
    }
    SetEvent(reader.ready);
    ReleaseSRWLockExclusive(&reader.lock);
    if (!readable) return 0;
  }
}

// A handle of its own for the thread's reads: the system lets synchronous calls through one
// handle only one at a time, and the main thread's calls on standard input (its mode, the
// flush of typed keys) must not wait for the next key.
HANDLE ReadingHandle(NativeHandle input) {
  const HANDLE own =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  return own != INVALID_HANDLE_VALUE ? own : HandleOf(input);
}

// The reader of the console's input, started by the first use; a process has one console.
EventReader& ReaderOf(NativeHandle input) {
  static EventReader* const reader = [input] {
    auto* started = new EventReader;
    started->input = ReadingHandle(input);
    started->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE thread = CreateThread(nullptr, 0, ReadEvents, started, 0, nullptr);
    if (thread == nullptr) {
      started->ended = true;
      SetEvent(started->ready);
    } else {
      CloseHandle(thread);
    }
    return started;
  }();
  return *reader;
}

}  // namespace

std::optional<Window> WindowOf(NativeHandle output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(HandleOf(output), &info)) return std::nullopt;
  const SMALL_RECT& shown = info.srWindow;
  return Window{
      shown.Top, shown.Left, {shown.Bottom - shown.Top + 1, shown.Right - shown.Left + 1}};
}

void WriteCells(NativeHandle output, int top, int left, int rows, int columns,
                const std::vector<ConsoleCell>& cells) {
  if (rows <= 0 || columns <= 0) return;
  const int bandRows = std::max(1, kMostCellsPerWrite / columns);
  for (int row = 0; row < rows; row += bandRows) {
    WriteBand(HandleOf(output), top + row, left, std::min(bandRows, rows - row), columns,
              cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns));
  }
}

void ScrollWindowUp(NativeHandle output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(HandleOf(output), &info)) return;
  if (info.srWindow.Bottom + 1 < info.dwSize.Y) {
    const SMALL_RECT oneRowDown{0, 1, 0, 1};
    SetConsoleWindowInfo(HandleOf(output), FALSE, &oneRowDown);
    return;
  }
  const SMALL_RECT buffer{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                          static_cast<SHORT>(info.dwSize.Y - 1)};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = info.wAttributes;
  ScrollConsoleScreenBufferW(HandleOf(output), &buffer, nullptr, {0, -1}, &blank);
}

void SetCursorPosition(NativeHandle output, int top, int left) {
  SetConsoleCursorPosition(HandleOf(output), {static_cast<SHORT>(left), static_cast<SHORT>(top)});
}

void SetCursorVisible(NativeHandle output, bool visible) {
  CONSOLE_CURSOR_INFO cursor{};
  if (!GetConsoleCursorInfo(HandleOf(output), &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(HandleOf(output), &cursor);
}

Events TakeWaitingEvents(NativeHandle input) {
  EventReader& reader = ReaderOf(input);
  Events events;
  AcquireSRWLockExclusive(&reader.lock);
  for (const INPUT_RECORD& record : reader.records) {
    if (record.EventType == KEY_EVENT) {
      events.keys.push_back(KeyEventOf(record.Event.KeyEvent));
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      events.resized = true;
    }
  }
  reader.records.clear();
  events.ended = reader.ended;
  if (!reader.ended) ResetEvent(reader.ready);
  ReleaseSRWLockExclusive(&reader.lock);
  return events;
}

terminal::Wait AwaitEvents(NativeHandle input, NativeHandle wake) {
  const HANDLE watched[2] = {ReaderOf(input).ready, HandleOf(wake)};
  const DWORD ready = WaitForMultipleObjects(wake == kNoHandle ? 1 : 2, watched, FALSE, INFINITE);
  return ready == WAIT_OBJECT_0 + 1 ? terminal::Wait::kInterrupted : terminal::Wait::kReadable;
}

void DiscardEvents(NativeHandle input) {
  EventReader& reader = ReaderOf(input);
  FlushConsoleInputBuffer(HandleOf(input));
  AcquireSRWLockExclusive(&reader.lock);
  reader.records.clear();
  if (!reader.ended) ResetEvent(reader.ready);
  ReleaseSRWLockExclusive(&reader.lock);
}

}  // namespace fdbutil::console_cells
