#include "program/command_line.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/visible_controls.h"
#include "os/error_mapping.h"
#include "os/process.h"
#include "os/system_file.h"
#include "os/terminal.h"
#include "program/help_text.h"

namespace fdbutil {
namespace {

using Action = CommandLine::Action;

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
  return "'" + Printable(argument) + "'";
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
    return Checked();
  }

 private:
  // False when the reading ends here, with result_ saying why.
  bool TakeLong(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    if (name == "--directory" || name == "--from" || name == "--to") {
      if (hasValue) return TakeValue(name, argument.substr(equals + 1));
      return TakeSeparateValue(name);
    }
    const Action action = name == "--help"      ? Action::kShowHelp
                          : name == "--version" ? Action::kShowVersion
                                                : Action::kRun;
    if (action == Action::kRun && name != "--backup" && name != "--dry-run") {
      return Stop(Refused("unrecognized option " + Quoted(argument)));
    }
    if (hasValue) return Stop(Refused("option " + Quoted(name) + " doesn't allow an argument"));
    if (action != Action::kRun) return Stop(Ending(action));
    if (name == "--backup") {
      result_.run.backup = true;
    } else {
      result_.run.dryRun = true;
    }
    return true;
  }

  // The short options -n and -C may stand together in one argument (-nC), and the value of
  // -C right behind it.
  bool TakeShort(std::string_view argument) {
    for (std::size_t at = 1; at < argument.size(); ++at) {
      if (argument[at] == 'n') {
        result_.run.dryRun = true;
      } else if (argument[at] != 'C') {
        return Stop(Refused("invalid option " + Quoted(std::string{'-', argument[at]})));
      } else if (at + 1 < argument.size()) {
        return TakeValue("-C", argument.substr(at + 1));
      } else {
        return TakeSeparateValue("-C");
      }
    }
    return true;
  }

  bool TakeSeparateValue(std::string_view option) {
    if (next_ + 1 >= arguments_.size()) {
      return Stop(Refused("option " + Quoted(option) + " requires an argument"));
    }
    return TakeValue(option, arguments_[++next_]);
  }

  bool TakeValue(std::string_view option, std::string_view value) {
    if (option == "--from") return TakeLetter(option, value, result_.run.letters.from);
    if (option == "--to") return TakeLetter(option, value, result_.run.letters.to);
    result_.run.directories.emplace_back(value);
    return true;
  }

  // A drive letter is one letter from A to Z, in either case, taken as its upper case.
  bool TakeLetter(std::string_view option, std::string_view value, char& letter) {
    const bool oneLetter = value.size() == 1 && ((value[0] >= 'A' && value[0] <= 'Z') ||
                                                 (value[0] >= 'a' && value[0] <= 'z'));
    if (!oneLetter) {
      return Stop(Refused("invalid drive letter " + Quoted(value) + " for " + Quoted(option) +
                          ": one letter from A to Z"));
    }
    letter = static_cast<char>(value[0] & ~0x20);
    return true;
  }

  // What the options ask together, once all of them are read.
  CommandLine Checked() const {
    const RunOptions& run = result_.run;
    if (run.letters.from == run.letters.to) {
      return Refused("'--from' and '--to' give the same drive letter " +
                     Quoted(std::string(1, run.letters.from)));
    }
    if (run.dryRun && run.backup) {
      return Refused("'--dry-run' writes nothing, so it takes no '--backup'");
    }
    return result_;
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

[[noreturn]] void Refuse(const std::string& why) {
  terminal::WriteAll(StandardHandle(StandardStream::kError), "fdbutil: " + why + "\n");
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
    Refuse("cannot enter '" + Printable(directory) + "': " + std::string(ErrorText(error)));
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
