#pragma once
// Text from outside the program made safe to show: its control codes visible, never obeyed.

#include <string>
#include <string_view>

namespace fdbutil {

// The text with every control code that a terminal would obey shown instead, so that a text
// from the environment can neither move the cursor, set the window title, write the
// clipboard nor switch on mouse reports. The C0 codes 0x00-0x1F become ^@ to ^_, and DEL
// becomes ^?. The C1 codes become \xHH: on a terminal that is not UTF-8 the bytes 0x80-0x9F,
// and on a UTF-8 one the characters U+0080-U+009F, whose two bytes are shown as \xC2\xHH. A
// text without them is left exactly as it is.
std::string WithControlsShown(std::string_view text, bool utf8);

// The text with every C0 control code and DEL written as \xHH, for a name or an argument in
// a message on standard error, which no terminal may take for a sequence.
std::string Printable(std::string_view text);

}  // namespace fdbutil
