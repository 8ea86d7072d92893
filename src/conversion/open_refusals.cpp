#include "conversion/open_refusals.h"

#include "run/run_end.h"
#include "run/run_state.h"

namespace fdbutil {

// While the note is opened, the only other file open is the database.
void RefuseWhenAlreadyOpen(SystemFile& file, std::string_view name, CodeLocation where) {
  if (!CurrentRun().openFiles.Holds(file.Identity())) return;
  static_cast<void>(file.Close());
  Raise(FailureCode::kPathFileAccessError, {name, 0, kDatabaseUnderAnotherName}, where);
}

void RefuseWhenNamedTwice(SystemFile& file, std::string_view name, CodeLocation where) {
  if (file.LinksAtOpen() <= 1) return;
  static_cast<void>(file.Close());
  Raise(FailureCode::kPathFileAccessError, {name, 0, "has a second name (a hard link)"}, where);
}

void RefuseWhenLockedByOthers(SystemFile& file, std::string_view name, CodeLocation where) {
  if (!file.LockedAgainstWriting()) return;
  static_cast<void>(file.Close());
  // The other program may be writing the file at this moment.
  Raise(FailureCode::kPermissionDenied, {name, 0, kLockedByOthers}, where);
}

}  // namespace fdbutil
