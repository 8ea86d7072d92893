#include "console/terminal_setup.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fdbutil {
namespace {

// The character set of the locale that the environment names. The program itself runs in the
// C locale: it is put back at once. A locale that is not installed counts as the C locale.
CharacterSet LocaleCharacterSet() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {};
  const std::string name = nl_langinfo(CODESET);
  const bool singleByte = MB_CUR_MAX == 1;
  std::setlocale(LC_CTYPE, "C");
  return CharacterSetNamed(name, singleByte);
}

// Only "dumb" says that the terminal takes no control sequences. Without TERM (a program
// started with an emptied environment) the terminal is still most likely one that takes the
// few plain sequences the program sends.
bool TakesControlSequences(const char* term) {
  return term == nullptr || std::string_view(term) != "dumb";
}

}  // namespace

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

TerminalSetup DetectTerminalSetup() {
  TerminalSetup setup;
  setup.escapeWait = EscapeWaitFrom(std::getenv("ESCDELAY"));
  setup.characters = LocaleCharacterSet();
  setup.controlSequences = TakesControlSequences(std::getenv("TERM"));
  return setup;
}

}  // namespace fdbutil
