/*
 * Both functions copy a text byte by byte, replacing control codes on the way; they share no state
 * and differ in notation and in whether bytes from 0x80 up are examined.
 */
#include "console/visible_controls.h"

#include <cstdint>
#include <cstdio>

namespace fdbutil {
namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstC1 = 0x80;
constexpr std::uint8_t kLastC1 = 0x9F;
// The first byte of the UTF-8 form of U+0080 to U+00BF.
constexpr std::uint8_t kUtf8LeadOfC1 = 0xC2;

bool IsC1(std::uint8_t byte) {
  return byte >= kFirstC1 && byte <= kLastC1;
}

void AppendHex(std::string& out, std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string WithControlsShown(std::string_view text, bool utf8) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    // The length test comes before the look ahead, so a 0xC2 that ends the text is copied as it
    // is.
    const bool c1InUtf8 = utf8 && byte == kUtf8LeadOfC1 && at + 1 < text.size() &&
                          IsC1(static_cast<std::uint8_t>(text[at + 1]));
    if (byte < 0x20) {
      shown += '^';
      // Escape, 0x1B, becomes 0x5B and so shows as ^[.
      shown += static_cast<char>(byte + 0x40);
    } else if (byte == kDelete) {
      shown += "^?";
    } else if (c1InUtf8) {
      AppendHex(shown, byte);
      // Stepping past the second byte here keeps the loop from copying it raw.
      AppendHex(shown, static_cast<std::uint8_t>(text[++at]));
    } else if (!utf8 && IsC1(byte)) {
      // In UTF-8 such a byte may continue a character, as 0x82 does in E2 82 AC.
      AppendHex(shown, byte);
    } else {
      shown += text[at];
    }
  }
  return shown;
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Unsigned, so that 0xC3 passes unchanged; as a negative char it would fail the first test.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    // Four characters and the closing null.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

}  // namespace fdbutil
