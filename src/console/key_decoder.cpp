#include "console/key_decoder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "console/cp437.h"
#include "console/utf8.h"

namespace fdbutil {
namespace {

constexpr unsigned char kEsc = 0x1B;

// Longer than any key a terminal sends: a longer sequence is garbage, dropped as one key
// without being held, so that endless parameter bytes cost no memory.
constexpr std::size_t kMaxSequenceLength = 32;
// Stands for such a sequence once a quiet pause has come inside it: what follows goes on as
// its parameters and ends with a final byte.
constexpr std::string_view kInsideParameters = "\x1b[;";

// PC scan codes of the keys that have no character code.
enum ScanCode : unsigned char {
  kCtrl2 = 3,
  kAltBackspace = 14,
  kShiftTab = 15,
  kAltEnter = 28,
  kF1 = 59,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kHome = 71,
  kUp = 72,
  kPageUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPageDown = 81,
  kInsert = 82,
  kDelete = 83,
  kAlt1 = 120,
  kAlt0 = 129,
  kF11 = 133,
  kF12 = 134,
  kAltTab = 165,
};

// One key taken from the front of the bytes held.
struct Match {
  std::size_t length;
  DecodedKey key;
  bool sequenceGoesOn = false;  // cut at kMaxSequenceLength: the rest is still to be skipped
};

// Nothing: the bytes held are the start of a key that may still grow.
using Decoded = std::optional<Match>;

Match Take(std::size_t length, DecodedKey key) {
  return {length, std::move(key)};
}

// The `held` bytes begin a key that is not complete yet: once the input is quiet, it never
// will be.
Decoded Unfinished(std::size_t held, bool inputQuiet) {
  if (!inputQuiet) return std::nullopt;
  return Take(held, DroppedKey());
}

unsigned char At(std::string_view bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}
bool IsParameterByte(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool IsIntermediateByte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool IsFinalByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// rxvt ends its Shift forms of the CSI "~" keys with "$", which is an intermediate byte by the
// rules: taken as final only in a CSI sequence right after bare digits, so that it cannot
// swallow the next key, nor split an SS3 sequence that merely holds a "$".
bool IsRxvtShiftFinal(std::string_view sequence, unsigned char byte, std::string_view parameters) {
  return At(sequence, 1) == '[' && byte == '$' && !parameters.empty() &&
         std::ranges::all_of(parameters, IsDigit);
}

// ---- UTF-8 ----

Decoded DecodeUtf8(std::string_view bytes, bool inputQuiet) {
  const unsigned char lead = At(bytes, 0);
  const std::size_t length = Utf8Length(lead);
  if (length == 0) return Take(1, DroppedKey());
  char32_t character = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return Unfinished(i, inputQuiet);
    const unsigned char byte = At(bytes, i);
    const auto [low, high] = Utf8ContinuationRange(lead, i);
    // The bad byte is not part of the bad sequence: it is decoded on its own next.
    if (byte < low || byte > high) return Take(i, DroppedKey());
    character = (character << 6) | (byte & 0x3F);
  }
  const std::optional<std::uint8_t> code = Cp437FromUnicode(character);
  return Take(length, code ? CharacterKey(*code) : DroppedKey());
}

// ---- Other character sets ----

DecodedKey SingleByteKey(std::uint8_t code) {
  return code != 0 ? CharacterKey(code) : DroppedKey();
}

// A character of a multi-byte set other than UTF-8 is no key and is dropped whole. Its bytes
// after the first are 0x40 or above, but for GB18030's four-byte form: byte, digit, byte,
// digit. Those digits must not become keys.
Decoded DecodeOtherMultiByte(std::string_view bytes, bool inputQuiet) {
  if (bytes.size() == 1) return Unfinished(1, inputQuiet);
  const unsigned char second = At(bytes, 1);
  if (!IsDigit(second)) return Take(second >= 0x40 && second != 0x7F ? 2 : 1, DroppedKey());
  if (bytes.size() == 2) return Unfinished(2, inputQuiet);
  if (At(bytes, 2) < 0x80) return Take(2, DroppedKey());
  if (bytes.size() == 3) return Unfinished(3, inputQuiet);
  return Take(IsDigit(At(bytes, 3)) ? 4 : 3, DroppedKey());
}

// ---- Escape sequences ----

// The first number of a parameter list such as "15;2" (a modifier after it does not change
// the key), 1 when it is empty; nothing when the list holds more than digits and separators,
// as private reports (mouse, "?" answers) do.
std::optional<int> FirstParameter(std::string_view parameters) {
  if (parameters.find_first_not_of("0123456789;:") != std::string_view::npos) return std::nullopt;
  const auto digits = parameters.substr(0, parameters.find_first_of(";:"));
  if (digits.empty()) return 1;
  constexpr int kBeyondAnyKey = 1000;
  int value = 0;
  for (const char digit : digits) value = std::min(value * 10 + (digit - '0'), kBeyondAnyKey);
  return value;
}

// Keys sent as CSI number "~" (and rxvt's "$", "^", "@" for Shift, Ctrl and both).
std::optional<unsigned char> NumberedKeyScanCode(int number) {
  struct NumberedKey {
    int number;
    unsigned char scanCode;
  };
  static constexpr NumberedKey kKeys[] = {
      {1, kHome},
      {2, kInsert},
      {3, kDelete},
      {4, kEnd},
      {5, kPageUp},
      {6, kPageDown},
      {7, kHome},
      {8, kEnd},
      {11, kF1},
      {12, kF2},
      {13, kF3},
      {14, kF4},
      {15, kF5},
      {17, kF6},
      {18, kF7},
      {19, kF8},
      {20, kF9},
      {21, kF10},
      {23, kF11},
      {24, kF12},
      // F13 to F20: what the linux console and rxvt send for Shift-F3 to Shift-F10.
      {25, kF3},
      {26, kF4},
      {28, kF5},
      {29, kF6},
      {31, kF7},
      {32, kF8},
      {33, kF9},
      {34, kF10},
  };
  const auto found = std::ranges::find(kKeys, number, &NumberedKey::number);
  if (found == std::end(kKeys)) return std::nullopt;
  return found->scanCode;
}

// Keys sent as a CSI or SS3 final letter.
std::optional<unsigned char> LetterKeyScanCode(unsigned char final) {
  switch (final) {
    case 'A':
    case 'a':  // lower case: rxvt's Shift (CSI) and Ctrl (SS3) arrows
      return kUp;
    case 'B':
    case 'b':
      return kDown;
    case 'C':
    case 'c':
      return kRight;
    case 'D':
    case 'd':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return kF3;
    case 'S':
      return kF4;
    case 'Z':
      return kShiftTab;
    default:
      return std::nullopt;
  }
}

DecodedKey KeyOrDropped(std::optional<unsigned char> scanCode) {
  return scanCode ? ScanKey(*scanCode) : DroppedKey();
}

DecodedKey CsiKey(std::string_view parameters, unsigned char final) {
  const std::optional<int> number = FirstParameter(parameters);
  if (!number) return DroppedKey();
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    return KeyOrDropped(NumberedKeyScanCode(*number));
  }
  // Keys carry no number but 1 before a modifier; another number is a report, such as a
  // cursor position, and no key.
  if (*number != 1) return DroppedKey();
  return KeyOrDropped(LetterKeyScanCode(final));
}

// The application keypad (xterm, rxvt) sends its keys as SS3 "j" to "y", "M" and "X".
DecodedKey Ss3Key(std::string_view, unsigned char final) {
  static constexpr std::string_view kKeypadCharacters = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return CharacterKey(kKeypadCharacters[final - 'j']);
  if (final == 'M') return CharacterKey('\r');
  if (final == 'X') return CharacterKey('=');
  return KeyOrDropped(LetterKeyScanCode(final));
}

// The rest of a CSI or SS3 sequence after its two-byte introducer: parameter and
// intermediate bytes, then a final byte that `keyOf` turns into a key. When nothing can
// follow the introducer (quiet input, or a byte that cannot continue a sequence), the two
// bytes were an Alt key, `introducerAlone`.
template <typename KeyOf>
Decoded DecodeSequence(std::string_view bytes, bool inputQuiet, KeyOf keyOf,
                       DecodedKey introducerAlone) {
  constexpr std::size_t kStart = 2;
  for (std::size_t i = kStart;; ++i) {
    if (i == kMaxSequenceLength) return Match{i, DroppedKey(), true};
    if (i == bytes.size()) {
      if (i == kStart && inputQuiet) return Take(i, std::move(introducerAlone));
      return Unfinished(i, inputQuiet);
    }
    const unsigned char byte = At(bytes, i);
    const std::string_view parameters = bytes.substr(kStart, i - kStart);
    if (IsFinalByte(byte) || IsRxvtShiftFinal(bytes, byte, parameters)) {
      return Take(i + 1, keyOf(parameters, byte));
    }
    if (!IsParameterByte(byte) && !IsIntermediateByte(byte)) {
      // A control byte or another Esc breaks the sequence off; it starts the next key.
      return Take(i, i == kStart ? std::move(introducerAlone) : DroppedKey());
    }
  }
}

// The linux console's F1 to F5: CSI "[" and a letter.
Decoded DecodeLinuxFunctionKey(std::string_view bytes, bool inputQuiet) {
  if (bytes.size() == 3) return Unfinished(3, inputQuiet);
  const unsigned char letter = At(bytes, 3);
  if (letter >= 'A' && letter <= 'E') return Take(4, ScanKey(kF1 + (letter - 'A')));
  return Take(3, DroppedKey());
}

// An old-style mouse report: CSI "M" and three raw bytes, which must not become keys.
Decoded DecodeOldMouseReport(std::string_view bytes, bool inputQuiet) {
  constexpr std::size_t kLength = 6;
  if (bytes.size() < kLength) return Unfinished(bytes.size(), inputQuiet);
  return Take(kLength, DroppedKey());
}

// Alt with a key that is known to have an Alt code.
DecodedKey AltKey(char key) {
  return ScanKey(*AltKeyScanCode(key));
}

Decoded DecodeCsi(std::string_view bytes, bool inputQuiet) {
  if (bytes.size() > 2 && At(bytes, 2) == '[') return DecodeLinuxFunctionKey(bytes, inputQuiet);
  if (bytes.size() > 2 && At(bytes, 2) == 'M') return DecodeOldMouseReport(bytes, inputQuiet);
  return DecodeSequence(bytes, inputQuiet, CsiKey, AltKey('['));
}

Decoded DecodeKey(std::string_view bytes, bool inputQuiet, const TypedCharacters& typed);

// After Esc: a CSI or SS3 sequence, or an Alt key. "ESC [" and "ESC O" begin sequences, so
// Alt+[ and Alt+Shift+O are taken as such only when nothing that could continue a sequence
// follows; a terminal sends a whole sequence at once, while a person types the next key later.
// An Alt key that the PC has no Alt code for (Alt+Space, Alt+!, Alt+é) gives the key alone,
// as the PC does for Alt+Space.
Decoded DecodeEscape(std::string_view bytes, bool inputQuiet, const TypedCharacters& typed) {
  if (bytes.size() == 1) {
    if (!inputQuiet) return std::nullopt;
    return Take(1, CharacterKey(kEsc));
  }
  const unsigned char next = At(bytes, 1);
  if (next == kEsc) return Take(1, CharacterKey(kEsc));  // the second Esc starts a key anew
  if (next == '[') return DecodeCsi(bytes, inputQuiet);
  if (next == 'O') return DecodeSequence(bytes, inputQuiet, Ss3Key, AltKey('O'));
  if (const auto scanCode = AltKeyScanCode(next)) return Take(2, ScanKey(*scanCode));
  Decoded key = DecodeKey(bytes.substr(1), inputQuiet, typed);
  if (key) ++key->length;
  return key;
}

Decoded DecodeBeyondAscii(std::string_view bytes, bool inputQuiet, const TypedCharacters& typed) {
  switch (typed.form) {
    case TypedCharacters::Form::kUtf8:
      return DecodeUtf8(bytes, inputQuiet);
    case TypedCharacters::Form::kSingleByte:
      return Take(1, SingleByteKey(typed.codes[At(bytes, 0) - 0x80]));
    case TypedCharacters::Form::kMultiByte:
      return DecodeOtherMultiByte(bytes, inputQuiet);
  }
  return Take(1, DroppedKey());
}

Decoded DecodeKey(std::string_view bytes, bool inputQuiet, const TypedCharacters& typed) {
  const unsigned char first = At(bytes, 0);
  if (first == kEsc) return DecodeEscape(bytes, inputQuiet, typed);
  if (first >= 0x80) return DecodeBeyondAscii(bytes, inputQuiet, typed);
  return Take(1, PlainByteKey(first));
}

// A lone Esc, or Esc with the introducer of a CSI or SS3 sequence and maybe more of it.
bool IsEscapeSequenceStart(std::string_view held) {
  return At(held, 0) == kEsc && (held.size() == 1 || At(held, 1) == '[' || At(held, 1) == 'O');
}

}  // namespace

DecodedKey CharacterKey(unsigned char code) {
  return {DecodedKey::Kind::kText, std::string(1, static_cast<char>(code))};
}

DecodedKey ScanKey(unsigned char scanCode) {
  return {DecodedKey::Kind::kText, std::string{'\0', static_cast<char>(scanCode)}};
}

DecodedKey DroppedKey() {
  return {DecodedKey::Kind::kDropped, {}};
}

DecodedKey PlainByteKey(unsigned char byte) {
  switch (byte) {
    case 0x00:  // Ctrl-Space or Ctrl-@, the PC's Ctrl-2
      return ScanKey(kCtrl2);
    case 0x7F:  // what most terminals send for Backspace
      return CharacterKey(8);
    default:
      return CharacterKey(byte);
  }
}

std::optional<unsigned char> AltKeyScanCode(unsigned char key) {
  struct KeyRow {
    std::string_view keys;
    unsigned char firstScanCode;
  };
  // The PC keyboard's rows, numbered from left to right.
  static constexpr KeyRow kRows[] = {
      {"qwertyuiop[]", 16},
      {"asdfghjkl;'`", 30},
      {"\\zxcvbnm,./", 43},
      {"-=", 130},
  };
  const unsigned char lower = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
  for (const KeyRow& row : kRows) {
    const std::size_t position = row.keys.find(static_cast<char>(lower));
    if (position != std::string_view::npos) return row.firstScanCode + position;
  }
  if (key == '0') return kAlt0;
  if (key >= '1' && key <= '9') return kAlt1 + (key - '1');
  if (key == 0x7F || key == '\b') return kAltBackspace;
  if (key == '\r') return kAltEnter;
  if (key == '\t') return kAltTab;
  return std::nullopt;
}

void KeyDecoder::Feed(std::string_view bytes, Arrival arrival) {
  if (arrival == Arrival::kLate) givenUp_.clear();
  pending_.append(bytes);
}

std::optional<DecodedKey> KeyDecoder::Next(bool inputQuiet) {
  SkipRestOfSequence(inputQuiet);
  if (pending_.empty()) return std::nullopt;
  if (!givenUp_.empty()) {
    if (ContinuesGivenUpSequence()) return NextOfLateTail(inputQuiet);
    givenUp_.clear();
  }
  Decoded match = DecodeKey(pending_, false, typed_);
  if (!match) {
    if (!inputQuiet) return std::nullopt;
    // The quiet pause ends the key early: what is held is all of it.
    match = DecodeKey(pending_, true, typed_);
    if (IsEscapeSequenceStart(pending_)) givenUp_ = pending_;
  }
  pending_.erase(0, match->length);
  skippingSequence_ = match->sequenceGoesOn;
  return std::move(match->key);
}

bool KeyDecoder::ContinuesGivenUpSequence() const {
  if (givenUp_.size() == 1) return pending_[0] == '[' || pending_[0] == 'O';
  const Decoded whole = DecodeKey(givenUp_ + pending_, false, typed_);
  return !whole || whole->length > givenUp_.size();
}

// The bytes held go on with the sequence given up on: they are held until it is complete,
// then dropped with it. A quiet pause drops what has come so far, and the rest may still come.
std::optional<DecodedKey> KeyDecoder::NextOfLateTail(bool inputQuiet) {
  const Decoded whole = DecodeKey(givenUp_ + pending_, false, typed_);
  if (!whole) {
    if (!inputQuiet) return std::nullopt;
    givenUp_ += pending_;
    pending_.clear();
    return DroppedKey();
  }
  pending_.erase(0, whole->length - givenUp_.size());
  givenUp_.clear();
  skippingSequence_ = whole->sequenceGoesOn;
  return DroppedKey();
}

void KeyDecoder::SkipRestOfSequence(bool inputQuiet) {
  if (!skippingSequence_) return;
  std::size_t skipped = 0;
  while (skipped < pending_.size() &&
         (IsParameterByte(At(pending_, skipped)) || IsIntermediateByte(At(pending_, skipped)))) {
    ++skipped;
  }
  if (skipped < pending_.size()) {
    if (IsFinalByte(At(pending_, skipped))) ++skipped;
    skippingSequence_ = false;
  } else if (inputQuiet) {
    // The rest may still come after the pause, as with any sequence that a pause cut short.
    givenUp_ = kInsideParameters;
    skippingSequence_ = false;
  }
  pending_.erase(0, skipped);
}

}  // namespace fdbutil
