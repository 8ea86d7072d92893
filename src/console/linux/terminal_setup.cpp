#include "console/terminal_setup.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/linux/character_set.h"
#include "os/linux/character_sets.h"

namespace fdbutil {
namespace {

// The locale of the character set, from the environment as setlocale(LC_CTYPE, "") reads it.
std::string_view CharacterLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// The set of the C and POSIX locales, as the C library names it.
constexpr std::string_view kCLocaleSet = "ANSI_X3.4-1968";

// The set of the locale of that name where the name alone tells it, without loading the
// locale, which costs more than the rest of the start up to the menu: the C locale's, and a
// set that gives UTF-8 glyphs, installed as well as not. A name that is a path, or a locale
// from LOCPATH, may hold any set under any name.
std::optional<std::string_view> SetOfName(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return kCLocaleSet;
  if (std::getenv("LOCPATH") != nullptr || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view set = name.substr(dot + 1);
  set = set.substr(0, set.find('@'));
  if (!GivesUtf8(set)) return std::nullopt;
  return set;
}

// The character set of the locale that the environment names. The program itself runs in the
// C locale: it is put back at once. A locale that is not installed counts as the C locale.
CharacterSet LocaleCharacterSet() {
  if (const std::optional<std::string_view> set = SetOfName(CharacterLocaleName())) {
    return CharacterSetNamed(*set, true);
  }
  const std::optional<LocaleSet> set = CharacterSetOfLocale();
  if (!set) return CharacterSetNamed(kCLocaleSet, true);
  return CharacterSetNamed(set->name, set->singleByte);
}

// Only "dumb" says that the terminal takes no control sequences. Without TERM (a program
// started with an emptied environment) the terminal is still most likely one that takes the
// few plain sequences the program sends.
bool TakesControlSequences(const char* term) {
  return term == nullptr || std::string_view(term) != "dumb";
}

// The escape wait that an ESCDELAY value asks for, in whole milliseconds. Nothing but
// decimal digits counts; anything else (unset, empty, a sign, blanks, a unit) leaves the
// default, and a longer wait than kLongestEscapeWait gives that.
std::chrono::milliseconds EscapeWaitFrom(const char* setting) {
  if (setting == nullptr) return kDefaultEscapeWait;
  const std::string_view digits = setting;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return kDefaultEscapeWait;
  }
  std::chrono::milliseconds::rep milliseconds = 0;
  for (const char digit : digits) {
    milliseconds = std::min(milliseconds * 10 + (digit - '0'), kLongestEscapeWait.count() + 1);
  }
  return std::min(std::chrono::milliseconds(milliseconds), kLongestEscapeWait);
}

}  // namespace

TerminalSetup DetectTerminalSetup() {
  TerminalSetup setup;
  setup.escapeWait = EscapeWaitFrom(std::getenv("ESCDELAY"));
  setup.characters = LocaleCharacterSet();
  setup.controlSequences = TakesControlSequences(std::getenv("TERM"));
  return setup;
}

}  // namespace fdbutil
