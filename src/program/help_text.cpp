/*
 * Builds the texts of --help and --version from constants fixed at compile time and the words of
 * the system that the build is for. The help starts as a copy of the usage, in which each braced
 * field gives way to its words; the version text is joined from the build's macros and the
 * licence. Both keep plain "\n" line ends until the last step, which turns them into the system's
 * own.
 */
#include "program/help_text.h"

#include <string_view>

#include "program/system_help.h"

namespace fdbutil {
namespace {

// The usage with a line end of "\n", and in braces the parts that each system words its own
// way (program/system_help.h).
constexpr std::string_view kUsage =
    "Usage: fdbutil [OPTION]...\n"
    "Rewrite every drive reference E: or e: to F: in the file database allfiles.dat,\n"
    "in place, in 1024-byte blocks, from a full-screen menu with a progress bar;\n"
    "with --from and --to, any drive letter to any other.\n"
    "The report counts the blocks read, the pairs converted inside a block (TOTAL\n"
    "CHANGES NORMAL) and those cut by a block boundary (TOTAL CHANGE WITH ADJUST).\n"
    "\n"
    "Files of the current folder, found in any letter case (ALLFILES.DAT from DOS):\n"
    "  allfiles.dat      read and rewritten in place; created empty when missing\n"
    "  problem           rewritten with one line when a block being fixed ends in the\n"
    "                    letter, in upper case (found an e at end, found a d at end)\n"
    "  allfiles.dat.bak  the database before the first pass of the first --backup run\n"
    "  allfiles.dat.bak.~1~, .~2~, ...\n"
    "                    the same for each later --backup run; no backup is replaced.\n"
    "                    To undo every run: {restore}\n"
    "{names}"
    "\n"
    "Options:\n"
    "  -C, --directory=DIR  work in DIR instead of the current folder; each further\n"
    "                       -C changes from the one before, and the last one counts\n"
    "      --from=X         rewrite the drive letter X: and x: (A to Z; E without it)\n"
    "      --to=Y           to Y: (A to Z, not X; F without it)\n"
    "  -n, --dry-run        a preview: each pass reads the database and shows the\n"
    "                       report of a real pass, but writes and creates nothing\n"
    "      --backup         keep a copy of the database before the first pass\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Keys: 1 runs the conversion pass, 2 ends the program; after the report any key\n"
    "returns to the menu.\n"
    "\n"
    "Batch use: with standard input redirected every byte is one key and its end ends\n"
    "the program; redirected output receives the texts with CR LF line ends:\n"
    "  {batch}\n"
    "\n"
    "Exit status: 0 after a normal end; 1 when this help or the version cannot be\n"
    "written; 2 for a wrong command line or a folder that cannot be entered;\n"
    "otherwise the code of the failure report, for example\n"
    "61 (Disk full) or 75 (Path/File access error), and a failure of a file names it\n"
    "and the reason on standard error. See {manual}.\n";

// Replaces the first occurrence only, and the field must be there: without it find gives npos and
// replace throws std::out_of_range. The words may be longer or shorter than the field, as when
// "{manual}" (8 characters) becomes "fdbutil(1)" (10).
void Fill(std::string& text, std::string_view field, std::string_view words) {
  text.replace(text.find(field), field.size(), words);
}

// The text must come with bare "\n" ends, since a "\r" already before one is kept: with "\r\n" as
// line end, "a\nb" becomes "a\r\nb", but a second pass would make it "a\r\r\nb".
std::string WithLineEnds(std::string_view text, std::string_view lineEnd) {
  std::string ended;
  for (const char c : text) {
    if (c == '\n') {
      ended += lineEnd;
    } else {
      ended += c;
    }
  }
  return ended;
}

constexpr std::string_view kLicence =
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::string HelpText() {
  std::string text(kUsage);
  Fill(text, "{restore}", kSystemHelp.restoreCommand);
  // The usage has no line end after this field, so the words must bring their own.
  Fill(text, "{names}", kSystemHelp.nameLookup);
  Fill(text, "{batch}", kSystemHelp.batchExample);
  Fill(text, "{manual}", kSystemHelp.manual);
  // Comes after the fills because the words for the names hold "\n" line ends too, which must be
  // converted with the rest.
  return WithLineEnds(text, kSystemHelp.lineEnd);
}

// The name and the version of the build, its copyright line as the licence states it, and
// the licence.
std::string VersionText() {
  // The first operand is a std::string because + cannot join two literals, and the licence is
  // copied into one because C++20 has no + for a string and a string_view.
  const std::string text = std::string("fdbutil ") + FDBUTIL_VERSION + "\n" + FDBUTIL_COPYRIGHT +
                           "\n" + std::string(kLicence);
  return WithLineEnds(text, kSystemHelp.lineEnd);
}

}  // namespace fdbutil
