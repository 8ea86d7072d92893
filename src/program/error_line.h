#pragma once
// The program's messages on standard error.

#include <string_view>

#include "console/character_set.h"

namespace fdbutil {

// Writes "fdbutil: TEXT" and a line end on standard error, in the usual form of a tool's
// message. The text's control codes are shown, never obeyed, by the bytes from 0x80 up that
// the terminal's character set takes for characters. The value tells whether it was written.
bool WriteErrorLine(std::string_view text, HighBytes set);

}  // namespace fdbutil
