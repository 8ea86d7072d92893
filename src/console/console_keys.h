#pragma once
// The key events of a console that reports keys (Windows) turned into PC key texts.

#include <optional>

#include "console/key_decoder.h"
#include "os/console_records.h"

namespace fdbutil {

// The key text that a terminal's bytes give for the same key: the character's code page 437
// code, or 0 and the PC scan code for a key without a character, by the make code of the
// event or, where the console left that 0, by its virtual-key code. Nothing at all for an
// event that is no key press: a key let go, a modifier or lock key alone, a digit of the
// keypad held with Alt (the digits compose a character, which comes with the key-up of Alt:
// that key-up is the character's key), the first half of a character beyond the BMP (the
// second half brings the one dropped key for it, as its UTF-8 bytes would). A character
// outside code page 437, a key that gives neither a character nor a make code (from the
// event or from its virtual key), and Ctrl-Break typed as a key, are dropped keys. Each
// repetition of a held key is a key of its own; this is one of them.
std::optional<DecodedKey> KeyTextOf(const ConsoleKeyEvent& event);

}  // namespace fdbutil
