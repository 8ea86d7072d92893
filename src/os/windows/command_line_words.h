#pragma once
// The words of a Windows command line, which the system keeps as one text.

#include <string>
#include <string_view>
#include <vector>

namespace fdbutil {

// Splits a command line as the C runtime of Windows builds argv: words apart at blanks and
// tabs, double quotes around blanks, 2n backslashes before a quote are n backslashes and the
// quote quotes, 2n+1 are n backslashes and a quote taken as it is, other backslashes stay as
// they are, and "" inside quotes is one quote. The program's own name, the first word, ends
// at its closing quote or first blank, without any backslash rule; it is not among the words.
std::vector<std::wstring> CommandLineArguments(std::wstring_view line);

}  // namespace fdbutil
