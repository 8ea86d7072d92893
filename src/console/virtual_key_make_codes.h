#pragma once
// The PC make code of a key, by the virtual-key code that the Windows console names it with,
// for key events that come without the make code: a console that makes its key events from a
// terminal's bytes (ConPTY, under Windows Terminal and ssh) or from keys that programs send
// may leave it 0. A table of our own: the system's own mapping lives in user32, and a
// console program that loads user32 receives no logoff and shutdown events.

#include <cstdint>

namespace fdbutil {

// The virtual-key codes of the keypad's digits with Num Lock on, 0 to 9 in order.
inline constexpr std::uint16_t kFirstKeypadDigitKey = 0x60;
inline constexpr std::uint16_t kLastKeypadDigitKey = 0x69;

// The make code of the keys that give no character (the arrows and the keys above them, the
// keypad, F1-F12) and of the digits, which give none with Ctrl; 0 for any other key. The
// keys that give a character are known by it.
std::uint16_t MakeCodeOfVirtualKey(std::uint16_t virtualKey);

}  // namespace fdbutil
