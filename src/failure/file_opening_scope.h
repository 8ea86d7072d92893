#pragma once
// Where a file is being opened, so that an allocation failing meanwhile is reported there.

#include <optional>
#include <string_view>

#include "failure/code_location.h"

namespace fdbutil {

// The file being opened, by its name, and where in the program it is opened.
struct FileOpening {
  std::string_view file;
  CodeLocation where;
};

// Marks the allocations made while a file is opened (its place in the list of open files and
// the like), for as long as it lives: a failure among them is "Out of memory" at `where`,
// where any other allocation failure is "Out of string space". The name must outlive it.
class FileOpeningScope {
 public:
  FileOpeningScope(std::string_view file, CodeLocation where);
  FileOpeningScope(const FileOpeningScope&) = delete;
  FileOpeningScope& operator=(const FileOpeningScope&) = delete;
  ~FileOpeningScope();

  // The innermost file being opened at the moment; nothing outside an open.
  static std::optional<FileOpening> Innermost();

 private:
  std::optional<FileOpening> outer_;
};

}  // namespace fdbutil
