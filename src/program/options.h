#pragma once
// The command line's options, read without acting on them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fdbutil {

// What the command line asks for. Reading it touches nothing: the caller acts on it.
struct Options {
  enum class Action { kRun, kShowHelp, kShowVersion, kRefuse };

  Action action = Action::kRun;
  // The folders to change to, in the order given; a relative one starts from the one before.
  std::vector<std::string> directories;
  // Keep the database as it was before the first pass in allfiles.dat.bak.
  bool backup = false;
  // Why the command line is refused, for kRefuse: one line without the program's name.
  std::string refusal;
};

// Reads the arguments that follow the program's name, as GNU tools read theirs: long options
// take their value after "=" or as the next argument, -C takes it attached or as the next
// argument, "--" ends the options, and --help, --version or a refusal ends the reading where
// it stands. The program takes no operands.
Options ParseOptions(std::span<const std::string_view> arguments);

// The usage that --help prints.
std::string_view HelpText();
// The line that --version prints: the name and the version of the build.
std::string VersionText();
// The text with every control character written as \xHH, so that an argument shown in a
// message cannot send the terminal a sequence.
std::string Printable(std::string_view text);

}  // namespace fdbutil
