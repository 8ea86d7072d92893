#pragma once
// The usage that --help prints, in the words and line ends of the system it runs on.

#include <string>

namespace fdbutil {

std::string HelpText();

}  // namespace fdbutil
