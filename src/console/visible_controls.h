#pragma once
// Text from outside the program made safe to show: its control codes visible, never obeyed.

#include <string>
#include <string_view>

#include "console/character_set.h"

namespace fdbutil {

// The text with every control code that a terminal would obey shown instead, so that a text
// from the environment or the command line can neither move the cursor, set the window
// title, write the clipboard nor switch on mouse reports: the NO87 line, and the names and
// arguments in a message on standard error. The C0 codes 0x00-0x1F become ^@ to ^_, and DEL
// becomes ^?. Each byte from 0x80 up that the character set `set` takes for no character
// becomes \xHH, and so do the C1 codes: in UTF-8 every byte that is no part of a valid
// sequence, and the characters U+0080-U+009F, whose two bytes are shown as \xC2\xHH; in
// ASCII every byte from 0x80 up; in any other set the bytes 0x80-0x9F. A text without them is
// left exactly as it is.
std::string WithControlsShown(std::string_view text, HighBytes set);

}  // namespace fdbutil
