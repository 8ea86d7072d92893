// The POSIX table: errno sorted into the kinds of error that the failure policy
// (os/error_mapping.cpp) tells apart, and the questions about one error that the program asks.

#include "os/error_mapping.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "os/error_kinds.h"
#include "os/linux/copy_errors.h"

namespace fdbutil {
namespace error_kinds {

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

// A running program's text, a mandatory lock on the range, or a lease, which the open does
// not wait to break.
bool SharingConflict(int error) {
  return error == ETXTBSY || error == EAGAIN;  // EWOULDBLOCK is the same number
}

bool WriteProtected(int error) {
  return error == EROFS;
}

bool MissingPath(int error) {
  return error == ENOENT || error == ENOTDIR;
}

bool NoRoomForEntry(int error) {
  return error == ENOSPC || error == EDQUOT;
}

bool NoRoomForData(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

bool CannotPosition(int error) {
  return error == EINVAL || error == EOVERFLOW || error == ESPIPE;
}

bool RefusedLink(int error) {
  return error == ELOOP;
}

}  // namespace error_kinds

namespace {

bool IsLockedByOthers(int error) {
  return error == EAGAIN || error == EACCES;
}

}  // namespace

bool NamesMissingFile(int error) {
  return error == ENOENT;
}

bool NameTaken(int error) {
  return error == EEXIST;
}

bool StoppedAtLink(int error) {
  return error_kinds::RefusedLink(error);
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
    case FileOperation::kClone:
      // Only "cannot clone here": a file system that shares no data between files or cannot
      // clone these two (EOPNOTSUPP, EINVAL), files on two file systems (EXDEV), a file system
      // without the call (ENOTTY), or handles that it takes for no clone (EBADF). The bytes
      // can still be copied. A device error, a full disk or quota, or memory that ran out fail the
      // clone for good, as they would fail the copy.
      return error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == ENOTTY ||
             error == EBADF;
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

bool WrongHandleMode(int error) {
  return error == EBADF;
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

int FolderRefusedError() {
  return EISDIR;
}

int LastSystemError() {
  return errno;
}

std::string_view ErrorText(int error) {
  return std::strerror(error);
}

}  // namespace fdbutil
