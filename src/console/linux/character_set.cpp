/*
 * Builds the glyph and typed-key tables for a terminal's character set, given the set's name.
 * UTF-8 and ASCII names are settled by comparing spellings, with no conversion. Any other name is
 * converted by way of UTF-32: from code point to byte for glyphs, and from byte to code point,
 * then to code page 437, for typed keys.
 */
#include "console/linux/character_set.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "console/cp437.h"
#include "os/linux/character_sets.h"

namespace fdbutil {
namespace {

// Naming the byte order keeps a byte order mark out of the output, so one character is exactly
// four bytes.
constexpr const char* kCodePoints = "UTF-32LE";

// Lowest byte first, as UTF-32LE wants it: U+2588 becomes 88 25 00 00.
std::string CodePointBytes(char32_t character) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(character >> shift);
  return bytes;
}

std::optional<char32_t> CodePointOf(const std::string& bytes) {
  if (bytes.size() != 4) return std::nullopt;
  char32_t character = 0;
  for (int i = 3; i >= 0; --i) character = (character << 8) | static_cast<unsigned char>(bytes[i]);
  return character;
}

GlyphEncoding GlyphsIn(const std::string& name) {
  CharacterConversion toSet(name, kCodePoints);
  return GlyphEncoding::OneByteEach([&](char32_t character) -> std::optional<unsigned char> {
    const std::optional<std::string> bytes = toSet.Convert(CodePointBytes(character));
    // A character that the set spells with several bytes counts as having none.
    if (!bytes || bytes->size() != 1) return std::nullopt;
    return static_cast<unsigned char>((*bytes)[0]);
  });
}

TypedCharacters SingleBytesIn(const std::string& name) {
  CharacterConversion fromSet(kCodePoints, name);
  TypedCharacters typed{TypedCharacters::Form::kSingleByte, {}};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::optional<std::string> bytes =
        fromSet.Convert(std::string(1, static_cast<char>(byte)));
    const std::optional<char32_t> character = bytes ? CodePointOf(*bytes) : std::nullopt;
    // 0 stands both for a byte that does not convert and for a character that code page 437 lacks.
    typed.codes[byte - 0x80] = character ? Cp437FromUnicode(*character).value_or(0) : 0;
  }
  return typed;
}

// Upper case, without the dashes and underscores that spellings of one name differ in.
std::string Canonical(std::string_view name) {
  std::string canonical;
  for (const char c : name) {
    if (c != '-' && c != '_')
      canonical += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return canonical;
}

bool IsAscii(std::string_view name) {
  // Spelled as Canonical leaves them: "ANSI_X3.4-1968" loses its underscore and dash but keeps the
  // dot.
  static constexpr std::string_view kNames[] = {"ANSIX3.41968", "ASCII", "USASCII", "646"};
  return std::ranges::find(kNames, Canonical(name)) != std::end(kNames);
}

}  // namespace

bool GivesUtf8(std::string_view name) {
  return Canonical(name) == "UTF8" || IsAscii(name);
}

CharacterSet CharacterSetNamed(std::string_view name, bool singleByte) {
  if (GivesUtf8(name)) {
    CharacterSet utf8;
    if (IsAscii(name)) utf8.highBytes = HighBytes::kAscii;
    return utf8;
  }
  const std::string set(name);
  // Typed characters start as multi-byte, with an all-zero table, and stay so unless `singleByte`
  // is true.
  CharacterSet characters{
      GlyphsIn(set), {TypedCharacters::Form::kMultiByte, {}}, HighBytes::kOther};
  if (singleByte) characters.typed = SingleBytesIn(set);
  return characters;
}

}  // namespace fdbutil
