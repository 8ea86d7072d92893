// The failure policy, the same on every system: the code that a failure of each operation
// reports, once its error number has been sorted into a kind by the system's own table. A
// hard device error, a sharing conflict and a write-protected medium report the same code
// whatever the operation; the rest depends on it.

#include "os/error_mapping.h"

#include "os/error_kinds.h"
#include "run/run_end.h"

namespace fdbutil {
namespace {

using namespace error_kinds;

FailureCode OpenDatabaseFailure(int error) {
  if (MissingPath(error)) return FailureCode::kPathNotFound;
  return FailureCode::kPathFileAccessError;
}

FailureCode CreateDatabaseFailure(int error) {
  if (MissingPath(error)) return FailureCode::kPathNotFound;
  if (NoRoomForEntry(error)) return FailureCode::kTooManyFiles;
  return FailureCode::kPathFileAccessError;
}

// The note file has no fall-back; a failure that is no refusal, such as no free file
// handle, reports that there are too many files. A symbolic link, which the note never
// follows, is refused.
FailureCode OpenNoteFailure(int error) {
  if (MissingPath(error)) return FailureCode::kPathNotFound;
  if (RefusesAccess(error) || RefusedLink(error)) return FailureCode::kPathFileAccessError;
  return FailureCode::kTooManyFiles;
}

FailureCode CreateNoteFailure(int error) {
  if (MissingPath(error)) return FailureCode::kPathNotFound;
  if (NoRoomForEntry(error)) return FailureCode::kTooManyFiles;
  if (RefusesAccess(error) || NameTaken(error)) return FailureCode::kPathFileAccessError;
  return FailureCode::kTooManyFiles;
}

FailureCode ReadFailure(int error) {
  if (CannotPosition(error)) return FailureCode::kBadRecordNumber;
  return FailureCode::kPathFileAccessError;
}

FailureCode WriteFailure(int error, ReadOnlyCause cause) {
  if (NoRoomForData(error)) return FailureCode::kDiskFull;
  if (CannotPosition(error)) return FailureCode::kBadRecordNumber;
  // A write through a handle opened for reading only.
  if (WrongHandleMode(error) && cause == ReadOnlyCause::kReadOnlyFileSystem) {
    return FailureCode::kPermissionDenied;
  }
  return FailureCode::kPathFileAccessError;
}

// Data that the system could not find room for: written earlier and stored at the close,
// or cloned or copied into the backup.
FailureCode StoreFailure(int error) {
  if (NoRoomForData(error)) return FailureCode::kDiskFull;
  return FailureCode::kPathFileAccessError;
}

FailureCode OperationFailure(FileOperation operation, int error, ReadOnlyCause cause) {
  switch (operation) {
    case FileOperation::kOpenDatabase:
      return OpenDatabaseFailure(error);
    case FileOperation::kCreateDatabase:
    case FileOperation::kCreateBackup:
      return CreateDatabaseFailure(error);
    case FileOperation::kOpenNote:
      return OpenNoteFailure(error);
    case FileOperation::kCreateNote:
      return CreateNoteFailure(error);
    case FileOperation::kRead:
      return ReadFailure(error);
    case FileOperation::kWrite:
      return WriteFailure(error, cause);
    case FileOperation::kClose:
    case FileOperation::kClone:
    case FileOperation::kCopy:
      return StoreFailure(error);
    case FileOperation::kTruncate:
      return FailureCode::kPathFileAccessError;
    case FileOperation::kPosition:
      return FailureCode::kBadRecordNumber;
    case FileOperation::kLock:
      return FailureCode::kPermissionDenied;  // the only lock failure is another's lock
    case FileOperation::kSync:
      // The blocks written did not reach the disk after all: as if their write had failed.
      return WriteFailure(error, cause);
  }
  return FailureCode::kPathFileAccessError;  // not reached: every operation is listed
}

}  // namespace

FailureCode FailureCodeFor(FileOperation operation, int error, ReadOnlyCause cause) {
  // Finding the length or position reaches no device and excludes no other program.
  if (operation != FileOperation::kPosition) {
    if (const std::optional<FailureCode> device = DeviceFailure(error)) return *device;
    if (SharingConflict(error)) return FailureCode::kPermissionDenied;
    // A read-only file system is a write-protected medium, whatever the first write to it.
    if (WriteProtected(error)) return FailureCode::kPermissionDenied;
  }
  return OperationFailure(operation, error, cause);
}

void RaiseFailure(const FileFailure& failure, CodeLocation where) {
  Raise(FailureCodeFor(failure.operation, failure.error), {failure.file, failure.error, {}}, where);
}

}  // namespace fdbutil
