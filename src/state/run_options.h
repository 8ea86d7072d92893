#pragma once
// What the command line asks of a run, read once before anything else.

#include <string>
#include <vector>

namespace fdbutil {

// The drive letter that a pass rewrites and the one that it writes instead, each an upper-case
// letter from A to Z, and never the same one (--from, --to).
struct DriveLetters {
  char from = 'E';
  char to = 'F';
};

// What the command line asks of a run. It is read once, before the terminal or any file is
// touched, and handed down as one value to what needs it.
struct RunOptions {
  // The folders to change to, in the order given (-C); a relative one starts from the one
  // before, so the last one is where the run works.
  std::vector<std::string> directories;
  // Keep the database as it was before the first pass (--backup).
  bool backup = false;
  DriveLetters letters;
  // Make every pass a preview that writes nothing (--dry-run, -n).
  bool dryRun = false;
};

}  // namespace fdbutil
