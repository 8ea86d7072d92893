#pragma once

// What a test expects of a failure report: the pattern of its line, and where a death test
// finds it.

#include <unistd.h>

#include <string>
#include <string_view>

namespace fdbutil {

// Any address that the program may give a site: two groups of four upper-case hex digits.
inline constexpr std::string_view kAnyAddress = "[0-9A-F]{4}:[0-9A-F]{4}";

// The report line of a failure with `message` at `address`, between its line ends, as a
// pattern for a death test or std::regex. No message holds a character that a pattern takes
// for more than itself.
inline std::string ReportPattern(std::string_view message, std::string_view address = kAnyAddress) {
  std::string pattern = "\r\n";
  pattern.append(message).append(" in module VORN-S   at address ").append(address);
  return pattern.append("\r\n");
}

// The failure report goes to standard output; a death test's child sends it to standard
// error, where the death test looks for it.
inline void ReportOnStandardError() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace fdbutil
