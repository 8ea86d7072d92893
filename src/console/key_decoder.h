#pragma once
// The pure key decoder: the bytes a terminal sends, turned into PC key texts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fdbutil {

// What one poll of the keyboard yields.
struct DecodedKey {
  enum class Kind { kText, kDropped } kind = Kind::kText;
  std::string text;  // one byte (a character code) or two (0, then the PC scan code)
  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

// The key text of a character code, and of a key without one by its PC scan code; and a key
// that the program takes no text of.
DecodedKey CharacterKey(unsigned char code);
DecodedKey ScanKey(unsigned char scanCode);
DecodedKey DroppedKey();

// The key text of a byte that comes on its own: its character, except Backspace (0x7F, as
// most terminals send it), which is 8, and 0 (Ctrl-Space, Ctrl-@), which is the PC's Ctrl-2.
DecodedKey PlainByteKey(unsigned char byte);
// The PC's scan code for Alt with a key (a letter in either case, a digit, Backspace, Enter,
// Tab, and the punctuation of the letter rows), where the PC has one.
std::optional<unsigned char> AltKeyScanCode(unsigned char key);

// How the terminal sends characters beyond ASCII, as its locale's character set says.
struct TypedCharacters {
  enum class Form {
    kUtf8,
    kSingleByte,  // each byte from 0x80 up is a character of its own
    kMultiByte,   // another multi-byte set (EUC, GBK, Big5, GB18030): its characters are no key
  };
  Form form = Form::kUtf8;
  // For kSingleByte: the code page 437 code of each byte 0x80-0xFF, 0 where it has none.
  std::array<std::uint8_t, 128> codes{};
};

// Turns the bytes that a terminal sends into PC key texts. Pure: the caller feeds bytes as
// they arrive and says whether the input has gone quiet (no byte for the escape wait), which
// is the only way to tell a lone Esc from the start of an escape sequence.
//
// A slow link may still deliver the rest of a sequence after the quiet pause ended it early.
// That rest ("[11~" after a lone Esc) is dropped as one key, so that it never turns into typed
// keys such as "1". Bytes that cannot continue the sequence end this at once; the caller ends
// it after a long silence (`Arrival::kLate`).
class KeyDecoder {
 public:
  explicit KeyDecoder(TypedCharacters typed = {}) : typed_(typed) {}

  enum class Arrival {
    kPrompt,  // the rest of a sequence that a quiet pause ended may still be on its way
    kLate,    // after a silence longer than the rest of any sequence can lag: new keys only
  };

  void Feed(std::string_view bytes, Arrival arrival = Arrival::kPrompt);
  // The next complete key, or nothing while the bytes held so far may still grow into one.
  // With `inputQuiet` true, what is held is final: a lone Esc becomes 27, an unfinished
  // sequence is dropped as one key.
  std::optional<DecodedKey> Next(bool inputQuiet);
  // True while bytes are held, or while the rest of an overlong sequence is being skipped:
  // either way a quiet `Next(true)` is due.
  bool HasPending() const { return !pending_.empty() || skippingSequence_; }
  // Forgets every byte held (the keyboard flush before the end prompt).
  void Discard() {
    pending_.clear();
    givenUp_.clear();
    skippingSequence_ = false;
  }

 private:
  // Eats the bytes of an overlong sequence that follow its first, already dropped part.
  void SkipRestOfSequence(bool inputQuiet);
  // Whether the bytes held go on with the sequence in `givenUp_`.
  bool ContinuesGivenUpSequence() const;
  std::optional<DecodedKey> NextOfLateTail(bool inputQuiet);

  TypedCharacters typed_;
  std::string pending_;
  // The start of an escape sequence that a quiet pause ended before it was complete.
  std::string givenUp_;
  bool skippingSequence_ = false;
};

}  // namespace fdbutil
