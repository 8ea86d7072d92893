#pragma once

#include <optional>

#include "failure/code_location.h"

namespace fdbutil {

// From now on an allocation that finds no memory is reported at once, where it happened, with
// the open files still listed, and ends the program: "Out of memory" while a file is being
// opened, "Out of string space" for any other, which are all texts. Nothing is thrown. A
// reserve of memory is given back for the report and the end; should even that not be enough,
// the program ends with the report and the terminal's settings alone.
void ReportAllocationFailures();

// Marks the allocations made while a file is opened (its place in the list of open files and
// the like), for as long as it lives; a failure among them is reported at `where`.
class FileOpeningScope {
 public:
  explicit FileOpeningScope(CodeLocation where);
  FileOpeningScope(const FileOpeningScope&) = delete;
  FileOpeningScope& operator=(const FileOpeningScope&) = delete;
  ~FileOpeningScope();

 private:
  std::optional<CodeLocation> outer_;
};

}  // namespace fdbutil
