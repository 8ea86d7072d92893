#include "failure/file_opening_scope.h"

namespace fdbutil {
namespace {

std::optional<CodeLocation> openingFileAt;

}  // namespace

FileOpeningScope::FileOpeningScope(CodeLocation where) : outer_(openingFileAt) {
  openingFileAt = where;
}

FileOpeningScope::~FileOpeningScope() {
  openingFileAt = outer_;
}

std::optional<CodeLocation> FileOpeningScope::Innermost() {
  return openingFileAt;
}

}  // namespace fdbutil
