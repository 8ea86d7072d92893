/*
 * Holds the run's one state, created at the first CurrentRun call, and the innermost file opening.
 * Each scope saves the opening it replaces and puts it back, so scopes must end in reverse order.
 */
#include "run/run_state.h"

namespace fdbutil {
namespace {

std::optional<FileOpening> openingFile;

}  // namespace

RunState& CurrentRun() {
  static RunState run;
  return run;
}

void RunState::ListOpened(OpenFile* file, std::string_view name, CodeLocation where) {
  // Covers Enter, whose push_back may need memory, so that Innermost names this file meanwhile.
  const FileOpeningScope opening(name, where);
  openFiles.Enter(file);
}

FileOpeningScope::FileOpeningScope(std::string_view file, CodeLocation where)
    : outer_(openingFile) {
  openingFile = FileOpening{file, where};
}

FileOpeningScope::~FileOpeningScope() {
  openingFile = outer_;
}

std::optional<FileOpening> FileOpeningScope::Innermost() {
  return openingFile;
}

}  // namespace fdbutil
