#pragma once
// Where a file is being opened, so that an allocation failing meanwhile is reported there.

#include <optional>

#include "failure/code_location.h"

namespace fdbutil {

// Marks the allocations made while a file is opened (its place in the list of open files and
// the like), for as long as it lives: a failure among them is "Out of memory" at `where`,
// where any other allocation failure is "Out of string space".
class FileOpeningScope {
 public:
  explicit FileOpeningScope(CodeLocation where);
  FileOpeningScope(const FileOpeningScope&) = delete;
  FileOpeningScope& operator=(const FileOpeningScope&) = delete;
  ~FileOpeningScope();

  // Where the innermost file being opened at the moment is opened; nothing outside an open.
  static std::optional<CodeLocation> Innermost();

 private:
  std::optional<CodeLocation> outer_;
};

}  // namespace fdbutil
