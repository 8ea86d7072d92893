#include "program/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "os/errno_mapping.h"
#include "os/terminal.h"
#include "program/options.h"

namespace fdbutil {
namespace {

[[noreturn]] void Refuse(const std::string& why) {
  terminal::WriteAll(STDERR_FILENO, "fdbutil: " + why + "\n");
  std::exit(kUsageStatus);
}

// A script that asks must be able to tell an answer that was lost, as on a full disk.
[[noreturn]] void Show(std::string_view text) {
  if (!terminal::WriteAll(STDOUT_FILENO, text)) {
    Refuse("cannot write to standard output: " + std::string(ErrorText(errno)));
  }
  std::exit(EXIT_SUCCESS);
}

void EnterDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    if (chdir(directory.c_str()) == 0) continue;
    Refuse("cannot enter '" + Printable(directory) + "': " + std::string(ErrorText(errno)));
  }
}

}  // namespace

bool TakeCommandLine(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  const Options options = ParseOptions(arguments);
  switch (options.action) {
    case Options::Action::kShowHelp:
      Show(HelpText());
    case Options::Action::kShowVersion:
      Show(VersionText());
    case Options::Action::kRefuse:
      Refuse(options.refusal + "; try 'fdbutil --help'");
    case Options::Action::kRun:
      break;
  }
  EnterDirectories(options.directories);
  return options.backup;
}

}  // namespace fdbutil
