#include "console/terminal_setup.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace fdbutil {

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
  return setup;
}

}  // namespace fdbutil
