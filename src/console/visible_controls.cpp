#include "console/visible_controls.h"

#include <cstdint>

#include "console/utf8.h"

namespace fdbutil {
namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kFirstHigh = 0x80;
constexpr std::uint8_t kLastC1 = 0x9F;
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
  const std::size_t length = Utf8Length(lead);
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t at = 1; at < length; ++at) {
    const auto [low, high] = Utf8ContinuationRange(lead, at);
    if (ByteAt(text, at) < low || ByteAt(text, at) > high) return 0;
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
    if (byte < kFirstHigh) {
      AppendAscii(shown, byte);
      ++at;
      continue;
    }
    const std::size_t length = CharacterLength(text.substr(at), set);
    if (length == 0) {
      AppendHex(shown, byte);
      ++at;
      continue;
    }
    shown.append(text.substr(at, length));
    at += length;
  }
  return shown;
}

}  // namespace fdbutil
