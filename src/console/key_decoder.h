#pragma once

#include <cstddef>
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

// Turns the bytes that a terminal sends into PC key texts. Pure: the caller feeds bytes as
// they arrive and says whether the input has gone quiet (no byte for about 25 ms), which is
// the only way to tell a lone Esc from the start of an escape sequence.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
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
    skippingSequence_ = false;
  }

 private:
  // Eats the bytes of an overlong sequence that follow its first, already dropped part.
  void SkipRestOfSequence(bool inputQuiet);

  std::string pending_;
  bool skippingSequence_ = false;
};

}  // namespace fdbutil
