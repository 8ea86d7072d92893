#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace fdbutil {
namespace {

using Action = CommandLine::Action;

struct OptionsCase {
  std::string name;
  std::vector<std::string_view> arguments;
  Action action;
  std::vector<std::string> directories = {};
  bool backup = false;
  std::string refusal = {};
};

class ParseCommandLineTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArgumentsAsGnuToolsDo) {
  const OptionsCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.refusal, c.refusal);
  if (c.action != Action::kRun) return;
  EXPECT_EQ(line.run.directories, c.directories);
  EXPECT_EQ(line.run.backup, c.backup);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseCommandLineTest,
    testing::Values(
        OptionsCase{"NoArguments", {}, Action::kRun},
        OptionsCase{"Help", {"--help"}, Action::kShowHelp},
        OptionsCase{"Version", {"--version"}, Action::kShowVersion},
        // The first of them ends the reading, so nothing behind it counts.
        OptionsCase{"HelpBeforeVersion", {"--help", "--version"}, Action::kShowHelp},
        OptionsCase{"HelpBeforeAWrongArgument", {"--help", "--bogus"}, Action::kShowHelp},
        OptionsCase{"WrongArgumentBeforeHelp",
                    {"--bogus", "--help"},
                    Action::kRefuse,
                    {},
                    false,
                    "unrecognized option '--bogus'"},
        OptionsCase{"Backup", {"--backup"}, Action::kRun, {}, true},
        OptionsCase{"BackupTwice", {"--backup", "--backup"}, Action::kRun, {}, true},
        OptionsCase{"ShortDirectory", {"-C", "db"}, Action::kRun, {"db"}},
        OptionsCase{"ShortDirectoryAttached", {"-Cdb"}, Action::kRun, {"db"}},
        OptionsCase{"LongDirectoryWithEquals", {"--directory=db"}, Action::kRun, {"db"}},
        OptionsCase{"LongDirectorySeparate", {"--directory", "db"}, Action::kRun, {"db"}},
        // A value that looks like an option is still the value.
        OptionsCase{"DirectoryNamedLikeAnOption", {"-C", "--help"}, Action::kRun, {"--help"}},
        OptionsCase{"EmptyDirectoryIsLeftToTheSystem", {"--directory="}, Action::kRun, {""}},
        OptionsCase{"DirectoriesInOrder",
                    {"-C", "/data", "--backup", "--directory=db"},
                    Action::kRun,
                    {"/data", "db"},
                    true},
        OptionsCase{"EndOfOptionsAlone", {"--backup", "--"}, Action::kRun, {}, true},
        OptionsCase{"UnknownLongOption",
                    {"--bogus"},
                    Action::kRefuse,
                    {},
                    false,
                    "unrecognized option '--bogus'"},
        OptionsCase{"UnknownLongOptionWithValue",
                    {"--bogus=1"},
                    Action::kRefuse,
                    {},
                    false,
                    "unrecognized option '--bogus=1'"},
        // A long option may be named by any prefix that no other one shares.
        OptionsCase{"PrefixOfAFlag", {"--back"}, Action::kRun, {}, true},
        OptionsCase{"PrefixWithEquals", {"--dir=db"}, Action::kRun, {"db"}},
        OptionsCase{"PrefixWithSeparateValue", {"--d", "db"}, Action::kRun, {"db"}},
        OptionsCase{"PrefixOfVersion", {"--vers"}, Action::kShowVersion},
        OptionsCase{"PrefixOfHelp", {"--h"}, Action::kShowHelp},
        OptionsCase{"LongerThanTheName",
                    {"--backups"},
                    Action::kRefuse,
                    {},
                    false,
                    "unrecognized option '--backups'"},
        // The messages of a prefix name the option in full.
        OptionsCase{"PrefixOfAFlagWithValue",
                    {"--ba=yes"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--backup' doesn't allow an argument"},
        OptionsCase{"PrefixWithoutItsValue",
                    {"--dir"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--directory' requires an argument"},
        OptionsCase{"NoNameBeforeEquals",
                    {"--=db"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--=db' is ambiguous; possibilities: '--directory' '--backup' "
                    "'--help' '--version'"},
        OptionsCase{
            "UnknownShortOption", {"-h"}, Action::kRefuse, {}, false, "invalid option '-h'"},
        OptionsCase{"UnknownShortOptionInABundle",
                    {"-xC", "db"},
                    Action::kRefuse,
                    {},
                    false,
                    "invalid option '-x'"},
        OptionsCase{"ValueForAFlag",
                    {"--backup=yes"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--backup' doesn't allow an argument"},
        OptionsCase{"ValueForHelp",
                    {"--help=all"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--help' doesn't allow an argument"},
        OptionsCase{"ShortDirectoryWithoutValue",
                    {"-C"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '-C' requires an argument"},
        OptionsCase{"LongDirectoryWithoutValue",
                    {"--backup", "--directory"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--directory' requires an argument"},
        OptionsCase{"Operand",
                    {"allfiles.dat"},
                    Action::kRefuse,
                    {},
                    false,
                    "unexpected argument 'allfiles.dat'"},
        OptionsCase{"LoneDash", {"-"}, Action::kRefuse, {}, false, "unexpected argument '-'"},
        OptionsCase{"EmptyArgument", {""}, Action::kRefuse, {}, false, "unexpected argument ''"},
        OptionsCase{"OptionAfterEndOfOptions",
                    {"--", "--help"},
                    Action::kRefuse,
                    {},
                    false,
                    "unexpected argument '--help'"},
        // Its control codes are shown where the line is written, in the terminal's set.
        OptionsCase{"ArgumentWithControlCodesAsGiven",
                    {"--\x1b[2J\x7f"},
                    Action::kRefuse,
                    {},
                    false,
                    "unrecognized option '--\x1b[2J\x7f'"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace fdbutil
