#pragma once
// The terminal's character set: the glyphs it shows and the bytes its typed characters come as.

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

}  // namespace fdbutil
