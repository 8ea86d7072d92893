#include "lifecycle/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lifecycle/errno_mapping.h"
#include "lifecycle/options.h"
#include "lifecycle/run_state.h"

namespace fdbutil {
namespace {

// One write for the whole text, retried only for what a signal cut short.
bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

[[noreturn]] void Refuse(const std::string& why) {
  WriteWhole(STDERR_FILENO, "fdbutil: " + why + "\n");
  std::exit(kUsageStatus);
}

// A script that asks must be able to tell an answer that was lost, as on a full disk.
[[noreturn]] void Show(std::string_view text) {
  if (!WriteWhole(STDOUT_FILENO, text)) {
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

void TakeCommandLine(int argc, char** argv) {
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
  Run().backupBeforeFirstPass = options.backup;
}

}  // namespace fdbutil
