#pragma once
// What --help and --version print, in the words and line ends of the system it runs on.

#include <string>

namespace fdbutil {

std::string HelpText();
std::string VersionText();

}  // namespace fdbutil
