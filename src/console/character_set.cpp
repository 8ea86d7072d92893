#include "console/character_set.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "console/cp437.h"

namespace fdbutil {
namespace {

// The byte order is part of the name because plain UTF-32 output may start with a byte order mark,
// and CodePointOf refuses anything but 4 bytes.
constexpr const char* kCodePoints = "UTF-32LE";

// One iconv conversion, closed with the object.
class Conversion {
 public:
  Conversion(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Conversion() {
    if (Usable()) iconv_close(handle_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // iconv_open tells its failure by this one value.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the value is no address that is ever used.
  bool Usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // All of `in` converted exactly, or nothing when a character has no form in the target.
  std::optional<std::string> Convert(std::string in) {
    if (!Usable()) return std::nullopt;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* inAt = in.data();
    char* outAt = out;
    std::size_t inLeft = in.size();
    std::size_t outLeft = sizeof out;
    // A count above 0 means characters replaced by something else: not exact either.
    if (iconv(handle_, &inAt, &inLeft, &outAt, &outLeft) != 0 || inLeft != 0) return std::nullopt;
    if (iconv(handle_, nullptr, nullptr, &outAt, &outLeft) != 0) return std::nullopt;
    return std::string(out, outAt);
  }

 private:
  iconv_t handle_;
};

std::string CodePointBytes(char32_t character) {
  std::string bytes;
  // Lowest byte first: U+20AC becomes AC 20 00 00.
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
  Conversion toSet(name, kCodePoints);
  return GlyphEncoding::OneByteEach([&](char32_t character) -> std::optional<unsigned char> {
    const std::optional<std::string> bytes = toSet.Convert(CodePointBytes(character));
    if (!bytes || bytes->size() != 1) return std::nullopt;
    return static_cast<unsigned char>((*bytes)[0]);
  });
}

TypedCharacters SingleBytesIn(const std::string& name) {
  Conversion fromSet(kCodePoints, name);
  TypedCharacters typed{TypedCharacters::Form::kSingleByte, {}};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::optional<std::string> bytes =
        fromSet.Convert(std::string(1, static_cast<char>(byte)));
    const std::optional<char32_t> character = bytes ? CodePointOf(*bytes) : std::nullopt;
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

}  // namespace

bool GivesUtf8(std::string_view name) {
  // These are spelt as Canonical leaves them: "ANSI_X3.4-1968" arrives as "ANSIX3.41968".
  static constexpr std::string_view kNames[] = {"UTF8", "ANSIX3.41968", "ASCII", "USASCII", "646"};
  return std::ranges::find(kNames, Canonical(name)) != std::end(kNames);
}

CharacterSet CharacterSetNamed(std::string_view name, bool singleByte) {
  if (GivesUtf8(name)) return {};
  const std::string set(name);
  CharacterSet characters{GlyphsIn(set), {TypedCharacters::Form::kMultiByte, {}}};
  if (singleByte) characters.typed = SingleBytesIn(set);
  return characters;
}

}  // namespace fdbutil
