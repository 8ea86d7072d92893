#pragma once
// The character sets that Linux knows: the one of the user's locale, and conversions between
// sets by name.

#include <optional>
#include <string>

namespace fdbutil {

// The character set of the locale that the environment names, as the C library names it
// (nl_langinfo(CODESET)), and whether each of its characters is one byte. Nothing when that
// locale is not installed. The program itself keeps running in the C locale.
struct LocaleSet {
  std::string name;
  bool singleByte = false;
};
std::optional<LocaleSet> CharacterSetOfLocale();

// One conversion between two character sets that the system knows by name (iconv), closed
// with the object.
class CharacterConversion {
 public:
  CharacterConversion(const std::string& to, const std::string& from);
  ~CharacterConversion();
  CharacterConversion(const CharacterConversion&) = delete;
  CharacterConversion& operator=(const CharacterConversion&) = delete;

  // Whether the system knows both sets.
  bool Usable() const;
  // All of `in` converted exactly, or nothing when a character has no form in the target.
  std::optional<std::string> Convert(std::string in);

 private:
  void* handle_;
};

}  // namespace fdbutil
