#pragma once
// What a console that is a grid of cells holds and reports, as the Windows console does: a
// cell, and a key event. Plain values, so that the screen's cells and the key texts of such a
// console are worked out, and tested, on every system.

#include <cstdint>

namespace fdbutil {

// One cell of the console: a UTF-16 character and the console's attribute, which has the bits
// of the PC text attribute (bits 0-3 foreground, 4-6 background, 7 bright background).
struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attribute = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// One key event as the console reports it.
struct ConsoleKeyEvent {
  bool down = true;
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  // 0 for a key without a character; one half of a surrogate pair for a character beyond it.
  char16_t character = 0;
  bool shift = false;
  bool control = false;  // either Ctrl
  bool alt = false;      // either Alt; Ctrl with Alt is also how AltGr comes
  // How often the key repeated while held, at least 1.
  std::uint16_t repeatCount = 1;
  friend bool operator==(const ConsoleKeyEvent&, const ConsoleKeyEvent&) = default;
};

}  // namespace fdbutil
