#include "conversion/file_opening.h"

#include "failure/run_state.h"
#include "failure/run_time_error.h"

namespace fdbutil {
namespace {

void CreateEmpty(PosixFile& file, std::string_view name, FileOperation createKind,
                 CodeLocation where) {
  const SystemResult created = file.Create(name);
  if (created.Failed()) Raise(FailureCodeFor(createKind, created.error), where);
  const SystemResult closed = file.Close();
  if (closed.Failed()) Raise(FailureCodeFor(FileOperation::kClose, closed.error), where);
}

}  // namespace

SystemResult OpenCreatingWhenMissing(PosixFile& file, std::string_view name, OpenWay way,
                                     FileOperation createKind, CodeLocation where) {
  const SystemResult opened = file.Open(name, way.mode, way.links);
  if (!NamesMissingFile(opened.error)) return opened;
  CreateEmpty(file, name, createKind, where);
  return file.Open(name, way.mode, way.links);
}

void RefuseWhenAlreadyOpen(PosixFile& file, CodeLocation where) {
  if (!Run().openFiles.Holds(file.Identity())) return;
  static_cast<void>(file.Close());
  Raise(FailureCode::kPathFileAccessError, where);
}

void RefuseWhenNamedTwice(PosixFile& file, CodeLocation where) {
  if (file.LinksAtOpen() <= 1) return;
  static_cast<void>(file.Close());
  Raise(FailureCode::kPathFileAccessError, where);
}

void RefuseWhenLockedByOthers(PosixFile& file, CodeLocation where) {
  if (!file.LockedAgainstWriting()) return;
  static_cast<void>(file.Close());
  // The other program may be writing the file at this moment.
  Raise(FailureCode::kPermissionDenied, where);
}

}  // namespace fdbutil
