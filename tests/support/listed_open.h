#pragma once
// Whether the run lists a file among its open files, for the tests of opening and closing.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "run/run_state.h"

namespace fdbutil {

// Whether the run lists the file that `path` names as open, under whatever name it was opened.
inline bool ListedOpen(std::string_view path) {
  struct stat status {};
  if (stat(std::string(path).c_str(), &status) != 0) return false;
  return CurrentRun().openFiles.Holds({status.st_dev, status.st_ino});
}

}  // namespace fdbutil
