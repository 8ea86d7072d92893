#include "os/console_cells.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace fdbutil::console_cells {
namespace {

HANDLE HandleOf(NativeHandle handle) {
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

void SetCursorPosition(NativeHandle output, int top, int left) {
  SetConsoleCursorPosition(HandleOf(output), {static_cast<SHORT>(left), static_cast<SHORT>(top)});
}

void SetCursorVisible(NativeHandle output, bool visible) {
  CONSOLE_CURSOR_INFO cursor{};
  if (!GetConsoleCursorInfo(HandleOf(output), &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(HandleOf(output), &cursor);
}

// Reads only as many events as are waiting, so that the read never waits.
Events TakeWaitingEvents(NativeHandle input) {
  Events events;
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(HandleOf(input), &waiting)) {
    events.ended = true;
    return events;
  }
  std::array<INPUT_RECORD, 64> records{};
  while (waiting > 0) {
    DWORD read = 0;
    const DWORD asked = std::min<DWORD>(waiting, records.size());
    if (!ReadConsoleInputW(HandleOf(input), records.data(), asked, &read)) {
      events.ended = true;
      return events;
    }
    if (read == 0) break;
    for (DWORD i = 0; i < read; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        events.keys.push_back(KeyEventOf(records[i].Event.KeyEvent));
      } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        events.resized = true;
      }
    }
    waiting -= std::min(waiting, read);
  }
  return events;
}

}  // namespace fdbutil::console_cells
