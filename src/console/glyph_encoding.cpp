/*
 * Fills a table of terminal bytes for the 256 codes, either from the UTF-8 forms or from a
 * caller's single-byte mapping, then uses it to convert printed text.
 */
#include "console/glyph_encoding.h"

#include "console/cp437.h"

namespace fdbutil {
namespace {

constexpr char32_t kFirstBeyondAscii = 0x80;
constexpr unsigned char kFirstGraphicHighByte = 0xA0;  // 0x80-0x9F are C1 control codes

}  // namespace

// Made once: every character set starts from it.
GlyphEncoding GlyphEncoding::Utf8() {
  static const GlyphEncoding utf8 = [] {
    GlyphEncoding encoding;
    for (int code = 0; code < 256; ++code) {
      const std::string_view bytes = Cp437Utf8(static_cast<std::uint8_t>(code));
      Glyph& glyph = encoding.glyphs_[code];
      // A glyph has room for three bytes, the longest form that Cp437Utf8 returns, so the copy is
      // never cut short.
      bytes.copy(glyph.bytes.data(), glyph.bytes.size());
      glyph.length = static_cast<std::uint8_t>(bytes.size());
    }
    return encoding;
  }();
  return utf8;
}

GlyphEncoding GlyphEncoding::OneByteEach(
    const std::function<std::optional<unsigned char>(char32_t)>& byteOf) {
  GlyphEncoding encoding;
  for (int code = 0; code < 256; ++code) {
    const char32_t character = kCp437ToUnicode[code];
    std::optional<unsigned char> byte;
    if (character < kFirstBeyondAscii) {
      byte = static_cast<unsigned char>(character);
    } else if (const auto found = byteOf(character); found && *found >= kFirstGraphicHighByte) {
      byte = found;
    }
    Glyph& glyph = encoding.glyphs_[code];
    glyph.bytes[0] = byte ? static_cast<char>(*byte) : Cp437LookAlike(code);
    glyph.length = 1;
  }
  return encoding;
}

std::string GlyphEncoding::PrintedText(std::string_view codes) const {
  std::string text;
  for (const char code : codes) {
    const auto byte = static_cast<std::uint8_t>(code);
    // Code 10 stays a line feed here, whereas Of(10) would give the table's entry for it.
    if (byte < kFirstBeyondAscii) {
      text += code;
    } else {
      text += Of(byte);
    }
  }
  return text;
}

}  // namespace fdbutil
