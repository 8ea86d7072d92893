#include "conversion/database_backup.h"

#include <string>

#include "failure/run_time_error.h"
#include "os/errno_mapping.h"

namespace fdbutil {
namespace {

// The copy so far, under its own name until it is whole.
struct PartialCopy {
  PosixFile file;
  std::string name;
};

// The partial copy goes, so that a failed backup leaves nothing of its own behind.
[[noreturn]] void Abandon(PartialCopy& copy, FailureCode code, CodeLocation where) {
  if (copy.file.IsOpen()) static_cast<void>(copy.file.Close());
  static_cast<void>(RemoveFile(copy.name));
  Raise(code, where);
}

// A step that the file system cannot take at all is no failure (os/errno_mapping.h).
bool Failed(FileOperation operation, const SystemResult& result) {
  return result.Failed() && !CannotBeDone(operation, result.error);
}

SystemResult CopyData(PosixFile& copy, const PosixFile& database, std::int64_t length) {
  if (!copy.CloneFrom(database).Failed()) return {};
  // No clone on this file system: a clone that failed part way must leave no data behind.
  if (const SystemResult emptied = copy.TruncateTo(0); emptied.Failed()) return emptied;
  for (std::int64_t done = 0; done < length;) {
    const SystemResult copied = copy.CopyFrom(database, done, length - done);
    if (copied.Failed() || copied.value == 0) return copied;
    done += copied.value;
  }
  return {};
}

}  // namespace

void BackUpDatabase(const PosixFile& database, std::string_view name, CodeLocation where) {
  const FileStatus status = database.Status();
  if (status.error != 0) Raise(FailureCodeFor(FileOperation::kPosition, status.error), where);
  PartialCopy copy;
  const SystemResult created = copy.file.CreateUnique(std::string(name) + ".", copy.name);
  if (created.Failed()) Raise(FailureCodeFor(FileOperation::kCreateBackup, created.error), where);
  const SystemResult copied = CopyData(copy.file, database, status.size);
  if (copied.Failed()) Abandon(copy, FailureCodeFor(FileOperation::kCopy, copied.error), where);
  // Where the file system keeps no permissions, the copy stays its owner's alone.
  static_cast<void>(copy.file.SetPermissions(status.permissions));
  const SystemResult synced = copy.file.Sync();
  if (Failed(FileOperation::kSync, synced)) {
    Abandon(copy, FailureCodeFor(FileOperation::kSync, synced.error), where);
  }
  const SystemResult closed = copy.file.Close();
  if (closed.Failed()) Abandon(copy, FailureCodeFor(FileOperation::kClose, closed.error), where);
  const SystemResult renamed = RenameFile(copy.name, name);
  if (renamed.Failed()) {
    Abandon(copy, FailureCodeFor(FileOperation::kCreateBackup, renamed.error), where);
  }
  // The new name must reach the disk before the pass changes the database.
  const SystemResult settled = SyncFolder(".");
  if (Failed(FileOperation::kSync, settled)) {
    Raise(FailureCodeFor(FileOperation::kSync, settled.error), where);
  }
}

}  // namespace fdbutil
