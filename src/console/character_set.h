#pragma once
// The terminal's character set: the glyphs it shows and the bytes its typed characters come as.

#include <string_view>

#include "console/glyph_encoding.h"
#include "console/key_decoder.h"

namespace fdbutil {

// Which bytes from 0x80 up the locale's character set takes for characters: a text from
// outside shows the others instead of sending them (console/visible_controls.h).
enum class HighBytes {
  kUtf8,   // those of each valid UTF-8 sequence, but for the C1 codes U+0080 to U+009F
  kAscii,  // none: the C and POSIX locales, whose set is ASCII
  kOther,  // all but 0x80-0x9F, the C1 codes: an 8-bit set, or another multi-byte one
};

// The terminal's character set, as far as the program needs it: how to show each glyph of
// the code page, what the bytes of typed characters are, and which bytes from 0x80 up are
// characters.
struct CharacterSet {
  GlyphEncoding glyphs = GlyphEncoding::Utf8();
  TypedCharacters typed;
  HighBytes highBytes = HighBytes::kUtf8;
};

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
