#include "console/visible_controls.h"

#include <algorithm>
#include <cstdint>

namespace fdbutil {
namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstHigh = 0x80;
constexpr std::uint8_t kLastC1 = 0x9F;
constexpr std::uint8_t kLastContinuation = 0xBF;
// The first byte of the UTF-8 form of U+0080 to U+00BF.
constexpr std::uint8_t kUtf8LeadOfC1 = 0xC2;

std::uint8_t ByteAt(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]);
}

bool IsC1(std::uint8_t byte) {
  return byte >= kFirstHigh && byte <= kLastC1;
}

// The length of the valid UTF-8 sequence that `text` starts with, 0 where it starts with
// none: a byte that cannot lead one, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short.
std::size_t Utf8SequenceLength(std::string_view text) {
  const std::uint8_t lead = ByteAt(text, 0);
  std::size_t length = 0;
  // The second byte's range, narrower than any other continuation's for a few leads.
  std::uint8_t low = kFirstHigh;
  std::uint8_t high = kLastContinuation;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length) return 0;
  if (ByteAt(text, 1) < low || ByteAt(text, 1) > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (ByteAt(text, at) < kFirstHigh || ByteAt(text, at) > kLastContinuation) return 0;
  }
  return length;
}

// The length of the character that `text` starts with, a byte from 0x80 up, in the set `set`;
// 0 where that byte is no character of it, or a C1 code.
std::size_t CharacterLength(std::string_view text, HighBytes set) {
  switch (set) {
    case HighBytes::kAscii:
      return 0;
    case HighBytes::kOther:
      return IsC1(ByteAt(text, 0)) ? 0 : 1;
    case HighBytes::kUtf8:
      break;
  }
  const std::size_t length = Utf8SequenceLength(text);
  const bool c1 = length == 2 && ByteAt(text, 0) == kUtf8LeadOfC1 && IsC1(ByteAt(text, 1));
  return c1 ? 0 : length;
}

void AppendHex(std::string& out, std::uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

void AppendAscii(std::string& out, std::uint8_t byte) {
  if (byte < 0x20) {
    out += '^';
    out += static_cast<char>(byte + 0x40);
  } else if (byte == kDelete) {
    out += "^?";
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

// A byte that is no character is shown alone: what follows it is looked at afresh, so that
// the rest of a broken sequence is shown byte by byte as well.
std::string WithControlsShown(std::string_view text, HighBytes set) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::uint8_t byte = ByteAt(text, at);
    const std::size_t length = byte < kFirstHigh ? 1 : CharacterLength(text.substr(at), set);
    if (byte < kFirstHigh) {
      AppendAscii(shown, byte);
    } else if (length == 0) {
      AppendHex(shown, byte);
    } else {
      shown.append(text.substr(at, length));
    }
    at += std::max<std::size_t>(length, 1);
  }
  return shown;
}

}  // namespace fdbutil
