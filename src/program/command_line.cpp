#include "program/command_line.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/terminal_setup.h"
#include "os/error_mapping.h"
#include "os/process.h"
#include "os/system_file.h"
#include "os/terminal.h"
#include "program/error_line.h"
#include "program/help_text.h"
#include "program/long_options.h"

namespace fdbutil {
namespace {

using Action = CommandLine::Action;

// The run options of such an outcome stay at their defaults, since only kRun uses them.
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

// The long options, in the order of --help. A new one adds its row here and its case to
// Reader::Apply.
constexpr std::array kLongOptions = {
    LongOption{"directory", true}, LongOption{"from", true}, LongOption{"to", true},
    LongOption{"dry-run"},         LongOption{"backup"},     LongOption{"help"},
    LongOption{"version"},
};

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
    const std::vector<std::size_t> matches =
        MatchingLongOptions(argument.substr(2, equals - 2), kLongOptions);
    if (matches.empty()) return Stop(Refused("unrecognized option " + Quoted(argument)));
    if (matches.size() > 1) return Stop(Refused(Ambiguity(argument, matches)));
    const LongOption& option = kLongOptions[matches.front()];
    const std::string shown = "--" + std::string(option.name);
    if (equals == std::string_view::npos) {
      if (!option.takesValue) return Apply(option.name, {});
      const std::optional<std::string_view> value = SeparateValue(shown);
      return value && Apply(option.name, *value);
    }
    if (!option.takesValue) {
      return Stop(Refused("option " + Quoted(shown) + " doesn't allow an argument"));
    }
    return Apply(option.name, argument.substr(equals + 1));
  }

  static std::string Ambiguity(std::string_view argument, const std::vector<std::size_t>& matches) {
    std::string why = "option " + Quoted(argument) + " is ambiguous; possibilities:";
    for (const std::size_t match : matches) {
      why += " '--" + std::string(kLongOptions[match].name) + "'";
    }
    return why;
  }

  // Carries out the long option of that full name, with its value if it takes one. A row of
  // the table without its case here is refused as unknown, never taken for another option.
  bool Apply(std::string_view name, std::string_view value) {
    const std::string shown = "--" + std::string(name);
    if (name == "directory") return AddDirectory(value);
    if (name == "from") return TakeLetter(shown, value, result_.run.letters.from);
    if (name == "to") return TakeLetter(shown, value, result_.run.letters.to);
    if (name == "dry-run") {
      result_.run.dryRun = true;
      return true;
    }
    if (name == "backup") {
      result_.run.backup = true;
      return true;
    }
    if (name == "help") return Stop(Ending(Action::kShowHelp));
    if (name == "version") return Stop(Ending(Action::kShowVersion));
    return Stop(Refused("unrecognized option " + Quoted(shown)));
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
        return AddDirectory(argument.substr(at + 1));
      } else {
        const std::optional<std::string_view> value = SeparateValue("-C");
        return value && AddDirectory(*value);
      }
    }
    return true;
  }

  // The next argument, as the value of the option shown; none, with the reading stopped,
  // when the option is the last argument.
  std::optional<std::string_view> SeparateValue(std::string_view shown) {
    if (next_ + 1 >= arguments_.size()) {
      Stop(Refused("option " + Quoted(shown) + " requires an argument"));
      return std::nullopt;
    }
    return arguments_[++next_];
  }

  // The result is true in every case, so that the callers can return it as their own.
  bool AddDirectory(std::string_view directory) {
    result_.run.directories.emplace_back(directory);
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

  // Replaces all that was gathered so far: in "--backup --version" the backup wish is dropped.
  bool Stop(CommandLine outcome) {
    result_ = std::move(outcome);
    return false;
  }

  // A view only: the caller's arguments have to outlive the Reader.
  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  bool optionsEnded_ = false;
  CommandLine result_;
};

// An argument's control codes are shown as in every message: the terminal's character set
// is found for this line alone, as the run finds it later.
[[noreturn]] void Fail(const std::string& why, int status) {
  static_cast<void>(WriteErrorLine(why, DetectTerminalSetup().characters.highBytes));
  std::exit(status);
}

[[noreturn]] void Refuse(const std::string& why) {
  Fail(why, kUsageStatus);
}

// A script that asks must be able to tell an answer that was lost, as on a full disk; the
// status is 1, as the system's tools give it, since the command line itself was right.
[[noreturn]] void Show(std::string_view text) {
  if (!terminal::WriteAll(StandardHandle(StandardStream::kOutput), text)) {
    Fail("cannot write to standard output: " + std::string(ErrorText(LastSystemError())),
         EXIT_FAILURE);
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

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  return Reader(arguments).Read();
}

RunOptions TakeCommandLine(int argc, char** argv) {
  const std::vector<std::string> given = ProgramArguments(argc, argv);
  // The views point into the strings of "given", which has to live until the parsing is done; the
  // parsed folders are copies.
  const std::vector<std::string_view> arguments(given.begin(), given.end());
  const CommandLine line = ParseCommandLine(arguments);
  // Show and Refuse do not return, so their cases need no break.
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
