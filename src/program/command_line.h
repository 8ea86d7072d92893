#pragma once
// The command line: read without acting on it, then acted on before anything else happens.

#include <span>
#include <string>
#include <string_view>

#include "state/run_options.h"

namespace fdbutil {

// The exit status of a command line that cannot be carried out: an unknown argument, or a
// folder that cannot be entered. No failure code has this number.
inline constexpr int kUsageStatus = 2;

// What the command line asks for. Reading it touches nothing: the caller acts on it.
struct CommandLine {
  enum class Action { kRun, kShowHelp, kShowVersion, kRefuse };

  Action action = Action::kRun;
  // For kRun: what the run is to do.
  RunOptions run;
  // Why the command line is refused, for kRefuse: one line without the program's name, with
  // the arguments as given; their control codes are shown when it is written.
  std::string refusal;
};

// Reads the arguments that follow the program's name, as GNU tools read theirs: a long option
// is named in full or by any prefix that no other one shares, and takes its value after "="
// or as the next argument, -C takes it attached or as the next argument, "--" ends the
// options, and --help, --version or a refusal ends the reading where it stands. The program
// takes no operands.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// Acts on the command line before anything else happens: --help and --version print and end
// the program (with status 1 when their text cannot be written), a wrong argument ends it
// with one line on standard error, -C changes the folder. Returns what the run is to do.
// Without arguments it does nothing.
RunOptions TakeCommandLine(int argc, char** argv);

}  // namespace fdbutil
