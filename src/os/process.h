#pragma once
// What the process was started with: its arguments and its environment, as UTF-8 where the
// system keeps them in another form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fdbutil {

// The arguments after the program's name. On POSIX they are the bytes of `argv`; on Windows
// the command line as the system keeps it, in UTF-16, turned into UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The value of an environment variable, nothing when it is not set.
std::optional<std::string> EnvironmentValue(std::string_view name);

}  // namespace fdbutil
