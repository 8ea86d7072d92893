#include "program/command_line.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/terminal_setup.h"
#include "console/visible_controls.h"
#include "os/error_mapping.h"
#include "os/process.h"
#include "os/system_file.h"
#include "os/terminal.h"

namespace fdbutil {
namespace {

using Action = CommandLine::Action;

constexpr std::string_view kHelp =
    "Usage: fdbutil [OPTION]...\n"
    "Rewrite every drive reference E: or e: to F: in the file database allfiles.dat,\n"
    "in place, in 1024-byte blocks, from a full-screen menu with a progress bar.\n"
    "The report counts the blocks read, the pairs converted inside a block (TOTAL\n"
    "CHANGES NORMAL) and those cut by a block boundary (TOTAL CHANGE WITH ADJUST).\n"
    "\n"
    "Files of the current folder, found in any letter case (ALLFILES.DAT from DOS):\n"
    "  allfiles.dat      read and rewritten in place; created empty when missing\n"
    "  problem           rewritten with one line when a block being fixed ends in E\n"
    "  allfiles.dat.bak  the database before the first pass of the first --backup run\n"
    "  allfiles.dat.bak.~1~, .~2~, ...\n"
    "                    the same for each later --backup run; no backup is replaced.\n"
    "                    To undo every run: cp allfiles.dat.bak allfiles.dat\n"
    "A name spelt in lower case wins; several other spellings and none in lower case\n"
    "stop the pass with 75 before any of them is opened. The backup is named after\n"
    "the database as found: ALLFILES.DAT.bak, ALLFILES.DAT.bak.~1~, ...\n"
    "\n"
    "Options:\n"
    "  -C, --directory=DIR  work in DIR instead of the current folder; each further\n"
    "                       -C changes from the one before, and the last one counts\n"
    "      --backup         keep a copy of the database before the first pass\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Keys: 1 runs the conversion pass, 2 ends the program; after the report any key\n"
    "returns to the menu.\n"
    "\n"
    "Batch use: with standard input redirected every byte is one key and its end ends\n"
    "the program; redirected output receives the texts with CR LF line ends:\n"
    "  printf '1x2' | fdbutil > log\n"
    "\n"
    "Exit status: 0 after a normal end; 2 for a wrong command line or a folder that\n"
    "cannot be entered; otherwise the code of the failure report, for example\n"
    "61 (Disk full) or 75 (Path/File access error), and a failure of a file names it\n"
    "and the reason on standard error. See fdbutil(1).\n";

CommandLine Ending(Action action, std::string refusal = {}) {
  CommandLine line;
  line.action = action;
  line.refusal = std::move(refusal);
  return line;
}

CommandLine Refused(std::string why) {
  return Ending(Action::kRefuse, std::move(why));
}

std::string Quoted(std::string_view argument) {
  return "'" + std::string(argument) + "'";
}

// Reads the arguments one by one; the index moves past an option's separate value.
class Reader {
 public:
  explicit Reader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  CommandLine Read() {
    for (; next_ < arguments_.size(); ++next_) {
      const std::string_view argument = arguments_[next_];
      if (optionsEnded_ || argument.size() < 2 || argument[0] != '-') {
        return Refused("unexpected argument " + Quoted(argument));
      }
      if (argument == "--") {
        optionsEnded_ = true;
      } else if (argument.starts_with("--")) {
        if (!TakeLong(argument)) return result_;
      } else if (!TakeShort(argument)) {
        return result_;
      }
    }
    return result_;
  }

 private:
  // False when the reading ends here, with result_ saying why.
  bool TakeLong(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    if (name == "--directory") {
      if (hasValue) return AddDirectory(argument.substr(equals + 1));
      return TakeSeparateValue(name);
    }
    const Action action = name == "--help"      ? Action::kShowHelp
                          : name == "--version" ? Action::kShowVersion
                                                : Action::kRun;
    if (action == Action::kRun && name != "--backup") {
      return Stop(Refused("unrecognized option " + Quoted(argument)));
    }
    if (hasValue) return Stop(Refused("option " + Quoted(name) + " doesn't allow an argument"));
    if (action != Action::kRun) return Stop(Ending(action));
    result_.run.backup = true;
    return true;
  }

  // Of the short options there is only -C, whose value may stand right behind it.
  bool TakeShort(std::string_view argument) {
    if (argument[1] != 'C') return Stop(Refused("invalid option " + Quoted(argument.substr(0, 2))));
    if (argument.size() > 2) return AddDirectory(argument.substr(2));
    return TakeSeparateValue("-C");
  }

  bool TakeSeparateValue(std::string_view option) {
    if (next_ + 1 >= arguments_.size()) {
      return Stop(Refused("option " + Quoted(option) + " requires an argument"));
    }
    return AddDirectory(arguments_[++next_]);
  }

  bool AddDirectory(std::string_view directory) {
    result_.run.directories.emplace_back(directory);
    return true;
  }

  bool Stop(CommandLine outcome) {
    result_ = std::move(outcome);
    return false;
  }

  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  CommandLine result_;
};

// An argument's control codes are shown as in every message: the terminal's character set
// is found for this line alone, as the run finds it later.
[[noreturn]] void Refuse(const std::string& why) {
  const HighBytes set = DetectTerminalSetup().characters.highBytes;
  terminal::WriteAll(StandardHandle(StandardStream::kError),
                     "fdbutil: " + WithControlsShown(why, set) + "\n");
  std::exit(kUsageStatus);
}

// A script that asks must be able to tell an answer that was lost, as on a full disk.
[[noreturn]] void Show(std::string_view text) {
  if (!terminal::WriteAll(StandardHandle(StandardStream::kOutput), text)) {
    Refuse("cannot write to standard output: " + std::string(ErrorText(LastSystemError())));
  }
  std::exit(EXIT_SUCCESS);
}

void EnterDirectories(const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    const int error = EnterFolder(directory);
    if (error == 0) continue;
    Refuse("cannot enter " + Quoted(directory) + ": " + std::string(ErrorText(error)));
  }
}

// The line that --version prints: the name and the version of the build.
std::string VersionText() {
  return std::string("fdbutil ") + FDBUTIL_VERSION + "\n";
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  return Reader(arguments).Read();
}

std::string_view HelpText() {
  return kHelp;
}

RunOptions TakeCommandLine(int argc, char** argv) {
  const std::vector<std::string> given = ProgramArguments(argc, argv);
  const std::vector<std::string_view> arguments(given.begin(), given.end());
  const CommandLine line = ParseCommandLine(arguments);
  switch (line.action) {
    case CommandLine::Action::kShowHelp:
      Show(HelpText());
    case CommandLine::Action::kShowVersion:
      Show(VersionText());
    case CommandLine::Action::kRefuse:
      Refuse(line.refusal + "; try 'fdbutil --help'");
    case CommandLine::Action::kRun:
      break;
  }
  EnterDirectories(line.run.directories);
  return line.run;
}

}  // namespace fdbutil
