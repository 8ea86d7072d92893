#include "support/fuzz/key_decoder_check.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/linux/character_set.h"
#include "support/fuzz/fuzz_input.h"

namespace fdbutil::fuzz {
namespace {

// Room above the longest key that the decoder waits for (a 32-byte sequence, after which it
// drops the sequence): more undecided bytes would mean that it holds input without bound.
constexpr std::size_t kMaxUndecidedBytes = 40;

constexpr char kEsc = '\x1b';

bool IsSequenceBody(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;  // parameter and intermediate bytes
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
    hex += ' ';
  }
  return hex;
}

// What a poll may hand on: one character code, not 0 (0 leads the two-byte texts), or 0 and
// a scan code; a dropped key carries no text.
std::optional<std::string> KeyTextFault(const DecodedKey& key) {
  const std::string& text = key.text;
  if (key.kind == DecodedKey::Kind::kDropped) {
    if (text.empty()) return std::nullopt;
    return "a dropped key carries the text " + Hex(text);
  }
  if (text.size() == 1 && text[0] != '\0') return std::nullopt;
  if (text.size() == 2 && text[0] == '\0' && text[1] != '\0') return std::nullopt;
  return "malformed key text " + Hex(text);
}

// Drives one decoder and keeps the account of what went in and came out.
class DecoderRun {
 public:
  explicit DecoderRun(TypedCharacters typed = {}) : decoder_(typed) {}

  // Feeds a piece and takes every key that is complete; after a quiet pause, also what is
  // held, which must then leave nothing behind.
  std::optional<std::string> Feed(std::string_view piece, bool quietAfter,
                                  KeyDecoder::Arrival arrival = KeyDecoder::Arrival::kPrompt) {
    decoder_.Feed(piece, arrival);
    bytesFed_ += piece.size();
    const std::size_t keysBefore = keys_.size();
    if (auto fault = Drain(false)) return fault;
    if (auto fault = CountUndecided(piece, keys_.size() > keysBefore)) return fault;
    if (!quietAfter) return std::nullopt;
    if (auto fault = Drain(true)) return fault;
    if (decoder_.HasPending()) return "bytes still held after a quiet pause";
    undecided_ = 0;
    mayBeSkipping_ = false;
    return std::nullopt;
  }

  const std::vector<DecodedKey>& Keys() const { return keys_; }

 private:
  std::optional<std::string> Drain(bool inputQuiet) {
    while (std::optional<DecodedKey> key = decoder_.Next(inputQuiet)) {
      if (auto fault = KeyTextFault(*key)) return fault;
      keys_.push_back(std::move(*key));
      // Every key is made of at least one byte.
      if (keys_.size() > bytesFed_) return "more keys than bytes";
    }
    return std::nullopt;
  }

  // Between two keys only a bounded number of bytes may wait for a decision. The rest of an
  // overlong sequence, which follows its dropped first part, is eaten without a key and does
  // not count. A piece that gave keys does not tell how many of its bytes came after the last
  // one, so the count starts again from zero there.
  std::optional<std::string> CountUndecided(std::string_view piece, bool gaveKeys) {
    if (gaveKeys) {
      undecided_ = 0;
      mayBeSkipping_ = keys_.back().kind == DecodedKey::Kind::kDropped;
      return std::nullopt;
    }
    for (const char c : piece) {
      if (mayBeSkipping_ && IsSequenceBody(static_cast<unsigned char>(c))) continue;
      mayBeSkipping_ = false;
      ++undecided_;
    }
    if (undecided_ > kMaxUndecidedBytes) return "bytes held without a decision";
    return std::nullopt;
  }

  KeyDecoder decoder_;
  std::vector<DecodedKey> keys_;
  std::size_t bytesFed_ = 0;
  std::size_t undecided_ = 0;
  bool mayBeSkipping_ = false;
};

KeyDecoder::Arrival ArrivalOf(std::uint8_t control) {
  return (control & 0x40) != 0 ? KeyDecoder::Arrival::kLate : KeyDecoder::Arrival::kPrompt;
}

// The three ways in which a terminal sends characters beyond ASCII.
TypedCharacters TypedForm(std::uint8_t choice) {
  static const TypedCharacters kSingleByte = CharacterSetNamed("ISO-8859-1", true).typed;
  static const TypedCharacters kMultiByte = CharacterSetNamed("GB18030", false).typed;
  switch (choice % 3) {
    case 1:
      return kSingleByte;
    case 2:
      return kMultiByte;
    default:
      return {};
  }
}

std::string CheckStream(FuzzInput& in, TypedCharacters typed) {
  DecoderRun run(typed);
  while (!in.Empty()) {
    const std::uint8_t control = in.Byte();
    const std::string piece = in.Bytes(control & 0x1F);
    if (auto fault = run.Feed(piece, (control & 0x80) != 0, ArrivalOf(control))) return *fault;
  }
  if (auto fault = run.Feed({}, true)) return *fault;
  return {};
}

// A sequence as ECMA-48 builds it: introducer, parameter bytes, intermediate bytes, final
// byte. Lengths reach past the 32 bytes at which the decoder gives up on a sequence.
std::string WellFormedSequence(FuzzInput& in) {
  std::string sequence{kEsc, in.Bool() ? '[' : 'O'};
  const int parameterCount = in.InRange(0, 40);
  for (int i = 0; i < parameterCount; ++i) sequence += static_cast<char>(in.InRange(0x30, 0x3F));
  const int intermediateCount = in.InRange(0, 3);
  for (int i = 0; i < intermediateCount; ++i) {
    sequence += static_cast<char>(in.InRange(0x20, 0x2F));
  }
  sequence += static_cast<char>(in.InRange(0x40, 0x7E));
  return sequence;
}

// rxvt's Shift keys end in "$" right after their number, and the decoder takes that "$" as
// the final byte on purpose; a longer sequence of that shape is two keys by design.
bool IsRxvtShiftPrefix(std::string_view sequence) {
  if (sequence[1] != '[') return false;
  const std::size_t dollar = sequence.find('$');
  if (dollar == std::string_view::npos || dollar == 2) return false;
  const std::string_view number = sequence.substr(2, dollar - 2);
  return std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

// What a quiet pause may make of the start of a sequence: the Esc key, or Alt with the
// introducer ("[" or "O").
bool IsEarlyEndKey(const DecodedKey& key) {
  return key.text == "\x1b" || key.text == std::string{'\0', 26} ||
         key.text == std::string{'\0', 24};
}

// Split by quiet pauses, a sequence gives one key at most, the first, and only what its start
// alone makes; the rest is dropped. Without pauses it gives exactly one key.
std::optional<std::string> SequenceKeysFault(const std::vector<DecodedKey>& keys, bool paused) {
  if (!paused && keys.size() != 1) return std::to_string(keys.size()) + " keys";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const DecodedKey& key = keys[i];
    if (key.kind == DecodedKey::Kind::kDropped) continue;
    if (paused && (i != 0 || !IsEarlyEndKey(key))) return "the key " + Hex(key.text);
  }
  return std::nullopt;
}

std::string CheckOneSequence(FuzzInput& in) {
  const std::string sequence = WellFormedSequence(in);
  if (IsRxvtShiftPrefix(sequence)) return {};
  DecoderRun run;
  bool paused = false;
  for (std::size_t at = 0; at < sequence.size();) {
    const std::uint8_t control = in.Byte();
    const std::size_t length = 1 + control % 8;
    const bool quietAfter = (control & 0x80) != 0 && at + length < sequence.size();
    if (auto fault = run.Feed(std::string_view(sequence).substr(at, length), quietAfter)) {
      return *fault + " in sequence " + Hex(sequence);
    }
    paused = paused || quietAfter;
    at += length;
  }
  if (auto fault = run.Feed({}, true)) return *fault + " in sequence " + Hex(sequence);
  if (auto fault = SequenceKeysFault(run.Keys(), paused)) {
    return *fault + " from the one sequence " + Hex(sequence);
  }
  return {};
}

}  // namespace

std::string CheckKeyDecoder(std::span<const std::uint8_t> input) {
  FuzzInput in(input);
  const std::uint8_t form = in.Byte();
  return (form & 1) != 0 ? CheckOneSequence(in) : CheckStream(in, TypedForm(form >> 1));
}

}  // namespace fdbutil::fuzz
