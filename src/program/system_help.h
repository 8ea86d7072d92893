#pragma once
// The parts of the usage that each system says in its own words: the commands of its shell,
// how it finds the names of files, where its manual is and how its text lines end. The build
// compiles those of its own system, in linux/ or windows/.

#include <string_view>

namespace fdbutil {

struct SystemHelp {
  // The command that copies the oldest backup over the database.
  std::string_view restoreCommand;
  // The lines below the list of files that tell how their names are found.
  std::string_view nameLookup;
  // A command line of batch use: one pass, with its log in a file.
  std::string_view batchExample;
  // Where the whole manual is.
  std::string_view manual;
  // What ends a line of text on the system.
  std::string_view lineEnd;
};

extern const SystemHelp kSystemHelp;

}  // namespace fdbutil
