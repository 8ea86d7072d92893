/*
 * Checks ParseCommandLine against tables of argument lists, without starting the program. One
 * parameterized test serves three instantiations: drive letters, the preview option and the
 * general table. Small builders fill the rows that share a shape, and the test compares the
 * action, the refusal text and, for a run, its settings. Together the rows fix an order: arguments
 * are read from left to right, the first help, version or wrong argument ends the reading, and
 * conflicts between options are judged only after everything has been read.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fdbutil {
namespace {

using Action = CommandLine::Action;

// One row: the arguments and the outcome expected of them. Rows are filled by position, so the
// order of the fields matters, and a row that needs a late field spells out the ones before it, as
// in {}, false, "unrecognized option '--bogus'". A new field belongs at the end with a default, or
// existing rows shift their meaning.
struct OptionsCase {
  // Becomes the test's name through the lambda of each instantiation, so googletest needs it to be
  // unique within that instantiation and free of spaces and punctuation.
  std::string name;
  // The views do not own their text; the rows pass string literals, which live as long as the
  // program.
  std::vector<std::string_view> arguments;
  Action action;
  // The expected values of -C and --directory in the order given. No entry and one empty entry
  // differ: "--directory=" expects {""}.
  std::vector<std::string> directories = {};
  bool backup = false;
  // The exact message, without a program name or line end. It stays empty for a row that expects
  // no refusal.
  std::string refusal = {};
  DriveLetters letters = {};
  bool dryRun = false;
};

// Adds nothing to the fixture; the type exists so that the three instantiations can feed the same
// test body.
class ParseCommandLineTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArgumentsAsGnuToolsDo) {
  const OptionsCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  // Compared for every action, so a run, help or version must also leave the refusal empty.
  EXPECT_EQ(line.refusal, c.refusal);
  // For help, version and a refusal the run settings are not compared, so these rows make no
  // promise about what they hold by then.
  if (c.action != Action::kRun) return;
  // Vector equality checks number, order and spelling together: "-C /data --backup --directory=db"
  // must give "/data" and then "db", with the option between them making no difference.
  EXPECT_EQ(line.run.directories, c.directories);
  EXPECT_EQ(line.run.backup, c.backup);
  // A row that names no letters expects those of a default DriveLetters. The row "Default" expects
  // 'E' and 'F' from the same empty argument list as "NoArguments", so both pass only while these
  // are the defaults of the type too.
  EXPECT_EQ(line.run.letters.from, c.letters.from);
  EXPECT_EQ(line.run.letters.to, c.letters.to);
  EXPECT_EQ(line.run.dryRun, c.dryRun);
}

// A drive letter is one letter, taken as its upper case; one that is not, or the same letter
// for both, refuses the command line once it is read.
OptionsCase Letters(std::string name, std::vector<std::string_view> arguments,
                    DriveLetters letters) {
  // The letters come after directories, backup and refusal, which are therefore given here as
  // empty, false and empty; dryRun keeps its default of false.
  return {std::move(name), std::move(arguments), Action::kRun, {}, false, {}, letters};
}

// A row that must be refused with exactly this message. Only the action and the text count,
// because the test returns before it looks at the run settings.
OptionsCase Refusal(std::string name, std::vector<std::string_view> arguments,
                    std::string refusal) {
  return {std::move(name), std::move(arguments), Action::kRefuse, {}, false, std::move(refusal)};
}

// The two letters are compared after the last argument. "--from=F --to=E --from=D" passes through
// F and F, since the default target is F, but ends as D and E and is accepted. "--to=E" alone
// meets the default source E and is refused. A value that is no letter is refused as soon as it is
// read, so "--from=?" wins over a later --help, while an earlier --help wins over it. Help also
// wins over equal letters, as their comparison is never reached.
INSTANTIATE_TEST_SUITE_P(
    DriveLetters, ParseCommandLineTest,
    testing::Values(
        Letters("Default", {}, {'E', 'F'}),
        Letters("BothWithEquals", {"--from=D", "--to=E"}, {'D', 'E'}),
        Letters("BothSeparate", {"--from", "F", "--to", "E"}, {'F', 'E'}),
        Letters("LowerCaseTakenAsUpperCase", {"--from=a", "--to", "z"}, {'A', 'Z'}),
        Letters("FromAloneKeepsTheDefaultTo", {"--from=Z"}, {'Z', 'F'}),
        Letters("ToAloneKeepsTheDefaultFrom", {"--to=a"}, {'E', 'A'}),
        Letters("TheLastOneCounts", {"--from=C", "--from=D"}, {'D', 'F'}),
        Letters("Prefixes", {"--fr=d", "--t", "e"}, {'D', 'E'}),
        Letters("SameLettersOnTheWayAreNoRefusal", {"--from=F", "--to=E", "--from=D"}, {'D', 'E'}),
        Refusal("TwoLetters", {"--from=EE"},
                "invalid drive letter 'EE' for '--from': one letter from A to Z"),
        Refusal("Digit", {"--from=1"},
                "invalid drive letter '1' for '--from': one letter from A to Z"),
        Refusal("LetterAndColon", {"--to", "F:"},
                "invalid drive letter 'F:' for '--to': one letter from A to Z"),
        Refusal("NotAnAsciiLetter", {"--to=\xC4"},
                "invalid drive letter '\xC4' for '--to': one letter from A to Z"),
        Refusal("Empty", {"--from="},
                "invalid drive letter '' for '--from': one letter from A to Z"),
        Refusal("Missing", {"--to"}, "option '--to' requires an argument"),
        Refusal("SameLetterInOtherCases", {"--from=E", "--to=e"},
                "'--from' and '--to' give the same drive letter 'E'"),
        Refusal("SameLetterAsTheDefault", {"--to=E"},
                "'--from' and '--to' give the same drive letter 'E'"),
        Refusal("WrongLetterBeforeHelp", {"--from=?", "--help"},
                "invalid drive letter '?' for '--from': one letter from A to Z"),
        OptionsCase{"HelpBeforeAWrongLetter", {"--help", "--from=?"}, Action::kShowHelp},
        OptionsCase{"HelpWithTheSameLetters", {"--to=E", "--help"}, Action::kShowHelp}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

// A row for a run that must come out as a preview. Directories and letters may be left out and
// then expect the defaults. There is no parameter for backup, because a preview together with
// --backup is refused in either order, and those rows are built with Refusal.
OptionsCase DryRun(std::string name, std::vector<std::string_view> arguments,
                   std::vector<std::string> directories = {}, DriveLetters letters = {}) {
  // Sets all eight fields, since dryRun is the last. In a bundle, n takes no value and reading
  // goes on behind it, so "-nCdb" expects the preview and the directory "db". In "-Cn" the rest
  // belongs to C, so that row expects the directory "n" and no preview, and is written out as a
  // plain OptionsCase.
  return {std::move(name), std::move(arguments),
          Action::kRun,    std::move(directories),
          false,           {},
          letters,         true};
}

// A preview writes nothing, so it takes no backup; -n may stand with -C in one argument.
INSTANTIATE_TEST_SUITE_P(
    Preview, ParseCommandLineTest,
    testing::Values(DryRun("Long", {"--dry-run"}), DryRun("Short", {"-n"}),
                    DryRun("Prefix", {"--dry"}), DryRun("Twice", {"-n", "--dry-run"}),
                    DryRun("WithLetters", {"--from=d", "-n", "--to=e"}, {}, {'D', 'E'}),
                    DryRun("BundledWithC", {"-nC", "db"}, {"db"}),
                    DryRun("BundledWithCAndItsValue", {"-nCdb"}, {"db"}),
                    OptionsCase{"ValueOfCThatIsN", {"-Cn"}, Action::kRun, {"n"}},
                    Refusal("UnknownAfterN", {"-nx"}, "invalid option '-x'"),
                    Refusal("ValueForDryRun", {"--dry-run=yes"},
                            "option '--dry-run' doesn't allow an argument"),
                    Refusal("WithBackup", {"--dry-run", "--backup"},
                            "'--dry-run' writes nothing, so it takes no '--backup'"),
                    Refusal("BackupFirst", {"--backup", "-n"},
                            "'--dry-run' writes nothing, so it takes no '--backup'")),
    [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

// A prefix counts when exactly one long name starts with it: "--di" is --directory, but "--d" also
// fits --dry-run and is refused. The empty name in "--=db" fits all seven, so the message lists
// them, in an order that these rows fix. "--backups" is longer than the name and fits none. "--h"
// is help, yet "-h" is unknown, because prefixes are for long options. In "-xC" the x is refused
// before C can take "db". After "--" even "--help" is an operand, and operands are refused.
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
        OptionsCase{"PrefixWithSeparateValue", {"--di", "db"}, Action::kRun, {"db"}},
        OptionsCase{"PrefixOfTwo",
                    {"--d", "db"},
                    Action::kRefuse,
                    {},
                    false,
                    "option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"},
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
                    "option '--=db' is ambiguous; possibilities: '--directory' '--from' '--to' "
                    "'--dry-run' '--backup' '--help' '--version'"},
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
