#pragma once
// The character set of a terminal on Linux, as its locale names it.

#include <string_view>

#include "console/character_set.h"

namespace fdbutil {

// The character set of that name, as the C library names a locale's (nl_langinfo(CODESET)).
// UTF-8, and ASCII, the set of the C and POSIX locales, which mostly run on UTF-8 terminals,
// give UTF-8 glyphs and keys; ASCII takes no byte from 0x80 up for a character. Any other
// set is looked up with iconv; `singleByte` tells whether each of its characters is one
// byte. A set that iconv does not know gets ASCII look-alikes only.
CharacterSet CharacterSetNamed(std::string_view name, bool singleByte);

// Whether CharacterSetNamed gives UTF-8 glyphs and keys for the set of that name, whatever
// `singleByte` says.
bool GivesUtf8(std::string_view name);

}  // namespace fdbutil
