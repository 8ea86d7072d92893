#pragma once
// The terminal's character set: the glyphs it shows and the bytes its typed characters come as.

#include <string_view>

#include "console/glyph_encoding.h"
#include "console/key_decoder.h"

namespace fdbutil {

// The terminal's character set, as far as the program needs it: how to show each glyph of
// the code page, and what the bytes of typed characters are.
struct CharacterSet {
  GlyphEncoding glyphs = GlyphEncoding::Utf8();
  TypedCharacters typed;
};

// The character set of that name, as the C library names a locale's (nl_langinfo(CODESET)).
// UTF-8, and ASCII, the set of the C and POSIX locales, which mostly run on UTF-8 terminals,
// give UTF-8. Any other set is looked up with iconv; `singleByte` tells whether each of its
// characters is one byte. A set that iconv does not know gets ASCII look-alikes only.
CharacterSet CharacterSetNamed(std::string_view name, bool singleByte);

// Whether CharacterSetNamed gives UTF-8 for the set of that name, whatever `singleByte` says.
bool GivesUtf8(std::string_view name);

}  // namespace fdbutil
