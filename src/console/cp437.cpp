/*
 * Converts code page 437 codes to UTF-8 bytes or an ASCII look-alike, and characters back to
 * codes. The UTF-8 forms are worked out at compile time from kCp437ToUnicode, so showing a glyph
 * is one array lookup, while the way back searches the same table.
 */
#include "console/cp437.h"

#include <algorithm>

namespace fdbutil {
namespace {

struct Utf8Glyph {
  char bytes[4];
  std::uint8_t length;
};

// Stops at three bytes, so the table must stay below U+10000; U+2588 becomes E2 96 88.
constexpr Utf8Glyph EncodeUtf8(char32_t c) {
  Utf8Glyph g{};
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = EncodeUtf8(kCp437ToUnicode[i]);
  return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8Table = MakeUtf8Table();

// Sixteen codes a line.
constexpr std::string_view kLookAlikes =
    " oo****oooo*****"
    "><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..Vn2# ";
static_assert(kLookAlikes.size() == 256);

}  // namespace

std::string_view Cp437Utf8(std::uint8_t code) {
  const Utf8Glyph& g = kUtf8Table[code];
  // The length is passed because the bytes have no terminator; the view points into static
  // storage.
  return {g.bytes, g.length};
}

char Cp437LookAlike(std::uint8_t code) {
  return kLookAlikes[code];
}

std::optional<std::uint8_t> Cp437FromUnicode(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  // Only the upper half is searched, so codes 0 to 31 and 127 are never returned.
  const auto upper = kCp437ToUnicode.begin() + 128;
  const auto found = std::find(upper, kCp437ToUnicode.end(), character);
  if (found == kCp437ToUnicode.end()) return std::nullopt;
  // Counted from the table's start: the third upper entry gives 130, not 2.
  return static_cast<std::uint8_t>(found - kCp437ToUnicode.begin());
}

}  // namespace fdbutil
