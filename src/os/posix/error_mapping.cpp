#include "os/error_mapping.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace fdbutil {
namespace {

// The counterparts of the hard device errors, which fail any operation the same way.
std::optional<FailureCode> DeviceFailure(int error) {
  switch (error) {
    case EIO:
    case EBADMSG:  // a checksum that does not match: a data error of the medium
    case EUCLEAN:  // a corrupted file system structure
      return FailureCode::kDeviceIoError;
    case ENXIO:  // also a named pipe that nobody reads, which the open does not wait for
    case ENODEV:
      return FailureCode::kDeviceUnavailable;
    case ENOMEDIUM:
      return FailureCode::kDiskNotReady;
    case EMEDIUMTYPE:
      return FailureCode::kDiskMediaError;
    default:
      return std::nullopt;
  }
}

// Another process holds the file in a way that excludes us: a running program's text, a
// mandatory lock on the range, or a lease, which the open does not wait to break.
bool IsSharingConflict(int error) {
  return error == ETXTBSY || error == EAGAIN;  // EWOULDBLOCK is the same number
}

bool NamesMissingPath(int error) {
  return error == ENOENT || error == ENOTDIR;
}

bool LeavesNoRoomForEntry(int error) {
  return error == ENOSPC || error == EDQUOT;
}

bool LeavesNoRoomForData(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

bool CannotPosition(int error) {
  return error == EINVAL || error == EOVERFLOW || error == ESPIPE;
}

FailureCode OpenDatabaseFailure(int error) {
  if (NamesMissingPath(error)) return FailureCode::kPathNotFound;
  return FailureCode::kPathFileAccessError;
}

FailureCode CreateDatabaseFailure(int error) {
  if (NamesMissingPath(error)) return FailureCode::kPathNotFound;
  if (LeavesNoRoomForEntry(error)) return FailureCode::kTooManyFiles;
  return FailureCode::kPathFileAccessError;
}

// The note file has no fall-back; a failure that is no refusal, such as no free file
// handle, reports that there are too many files. A symbolic link, which the note never
// follows, is refused.
FailureCode OpenNoteFailure(int error) {
  if (NamesMissingPath(error)) return FailureCode::kPathNotFound;
  if (RefusesAccess(error) || error == ELOOP) return FailureCode::kPathFileAccessError;
  return FailureCode::kTooManyFiles;
}

FailureCode CreateNoteFailure(int error) {
  if (NamesMissingPath(error)) return FailureCode::kPathNotFound;
  if (LeavesNoRoomForEntry(error)) return FailureCode::kTooManyFiles;
  if (RefusesAccess(error) || error == EEXIST) return FailureCode::kPathFileAccessError;
  return FailureCode::kTooManyFiles;
}

FailureCode ReadFailure(int error) {
  if (CannotPosition(error)) return FailureCode::kBadRecordNumber;
  return FailureCode::kPathFileAccessError;
}

FailureCode WriteFailure(int error, ReadOnlyCause cause) {
  if (LeavesNoRoomForData(error)) return FailureCode::kDiskFull;
  if (CannotPosition(error)) return FailureCode::kBadRecordNumber;
  // A write through a handle opened for reading only.
  if (error == EBADF && cause == ReadOnlyCause::kReadOnlyFileSystem) {
    return FailureCode::kPermissionDenied;
  }
  return FailureCode::kPathFileAccessError;
}

bool IsLockedByOthers(int error) {
  return error == EAGAIN || error == EACCES;
}

// Data that the system could not find room for: written earlier and stored at the close,
// or copied into the backup.
FailureCode StoreFailure(int error) {
  if (LeavesNoRoomForData(error)) return FailureCode::kDiskFull;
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

bool NamesMissingFile(int error) {
  return error == ENOENT;
}

bool NameTaken(int error) {
  return error == EEXIST;
}

bool RefusesAccess(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EISDIR;
}

bool NotSupportedHere(FileOperation operation, int error) {
  switch (operation) {
    case FileOperation::kLock:
      return !IsLockedByOthers(error);
    case FileOperation::kSync:
      // A read-only file system refuses it only when the data could not be stored, as after
      // a device error that made it read-only: that is a failure.
      return error == EINVAL;
    case FileOperation::kCopy:
      // No copy inside the system between these two files: they lie on different file
      // systems, or the system or its file system has no such call. The bytes can still be
      // copied through memory.
      return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
    case FileOperation::kCreateBackup:
      // No file without a name in this file system, or in this system, which takes the flag
      // for a folder: the copy gets a temporary name instead.
      return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
    default:
      return false;
  }
}

bool KeepsOneNameOnly(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

bool FindsOnlyHole(int error) {
  return error == ENXIO;
}

ReadOnlyCause ReadOnlyCauseOf(int refusal) {
  return refusal == EROFS ? ReadOnlyCause::kReadOnlyFileSystem : ReadOnlyCause::kAccessRefused;
}

int OutOfMemoryError() {
  return ENOMEM;
}

int LastSystemError() {
  return errno;
}

std::string_view ErrorText(int error) {
  return std::strerror(error);
}

FailureCode FailureCodeFor(FileOperation operation, int error, ReadOnlyCause cause) {
  // Finding the length or position reaches no device and excludes no other program.
  if (operation != FileOperation::kPosition) {
    if (const std::optional<FailureCode> device = DeviceFailure(error)) return *device;
    if (IsSharingConflict(error)) return FailureCode::kPermissionDenied;
    // A read-only file system is a write-protected medium, whatever the first write to it.
    if (error == EROFS) return FailureCode::kPermissionDenied;
  }
  return OperationFailure(operation, error, cause);
}

}  // namespace fdbutil
