/*
 * Tracks the file being opened in one variable that nested scopes share.
 */
#include "failure/file_opening_scope.h"

namespace fdbutil {
namespace {

std::optional<FileOpening> openingFile;

}  // namespace

FileOpeningScope::FileOpeningScope(std::string_view file, CodeLocation where)
    : outer_(openingFile) {
  openingFile = FileOpening{file, where};
}

FileOpeningScope::~FileOpeningScope() {
  // Puts back the enclosing scope's opening, so scopes must end in reverse order.
  openingFile = outer_;
}

std::optional<FileOpening> FileOpeningScope::Innermost() {
  return openingFile;
}

}  // namespace fdbutil
