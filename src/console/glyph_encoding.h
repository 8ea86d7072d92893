#pragma once
// The bytes that show each code page 437 glyph in the terminal's character set.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fdbutil {

// The bytes that show each code page 437 code on the terminal, in its character set.
class GlyphEncoding {
 public:
  // Every glyph as itself, in UTF-8.
  static GlyphEncoding Utf8();
  // A character set other than UTF-8, given by the single byte that a character has in it
  // (nothing when it has none, or only a longer form). A glyph that has no byte there, or
  // only one from 0x80 to 0x9F, which terminals take for control codes, is shown by its
  // ASCII look-alike.
  static GlyphEncoding OneByteEach(
      const std::function<std::optional<unsigned char>(char32_t)>& byteOf);

  std::string_view Of(std::uint8_t code) const {
    const Glyph& glyph = glyphs_[code];
    return {glyph.bytes.data(), glyph.length};
  }
  // Printed text as a terminal without a screen shows it: codes from 128 up as their glyphs,
  // ASCII, line ends included, as itself.
  std::string PrintedText(std::string_view codes) const;

 private:
  struct Glyph {
    std::array<char, 3> bytes{};
    std::uint8_t length = 0;
  };

  std::array<Glyph, 256> glyphs_{};
};

}  // namespace fdbutil
