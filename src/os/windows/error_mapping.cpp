// The Windows table: the numbers of GetLastError sorted into the kinds of error that the
// failure policy (os/error_mapping.cpp) tells apart, and the questions about one error that
// the program asks. The numbers that the failure table itself knows come to their own code: a
// sharing or lock violation (32, 33) and a write-protected disk (19) are "Permission denied",
// a drive that is not ready (21) is "Disk not ready", a full disk (39, 112) is "Disk full" for
// data and "Too many files" for a new entry, a missing file or path (2, 3) is "Path not found"
// and a refused access (5) is "Path/File access error".

#include "os/error_mapping.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <optional>

#include "os/error_kinds.h"
#include "os/windows/interrupted_call.h"

namespace fdbutil {
namespace {

// Numbers that the compiler's headers do not all name.
constexpr int kNoSuchDevice = 433;
constexpr int kDiskQuotaExceeded = 1295;

}  // namespace

namespace error_kinds {

std::optional<FailureCode> DeviceFailure(int error) {
  switch (error) {
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return FailureCode::kDeviceIoError;
    case ERROR_DEV_NOT_EXIST:
    case kNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
      return FailureCode::kDeviceUnavailable;
    case ERROR_NOT_READY:
      return FailureCode::kDiskNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_UNRECOGNIZED_VOLUME:
      return FailureCode::kDiskMediaError;
    default:
      return std::nullopt;
  }
}

// Another program holds the file open without sharing it, or locks the range asked for.
bool SharingConflict(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool WriteProtected(int error) {
  return error == ERROR_WRITE_PROTECT;
}

bool MissingPath(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool NoRoomForEntry(int error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == kDiskQuotaExceeded;
}

bool NoRoomForData(int error) {
  return NoRoomForEntry(error) || error == ERROR_FILE_TOO_LARGE;
}

bool CannotPosition(int error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NEGATIVE_SEEK ||
         error == ERROR_SEEK_ON_DEVICE;
}

// A symbolic link or other reparse point, which the note never follows.
bool RefusedLink(int error) {
  return error == ERROR_CANT_RESOLVE_FILENAME;
}

}  // namespace error_kinds

namespace {

// The calls that a device, pipe or file system without the feature refuses as such.
bool NoSuchFunction(int error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_PARAMETER;
}

}  // namespace

bool NamesMissingFile(int error) {
  return error == ERROR_FILE_NOT_FOUND;
}

bool NameTaken(int error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool StoppedAtLink(int error) {
  return error_kinds::RefusedLink(error);
}

// A folder in place of the file is refused access too, and a write-protected disk refuses
// writing, so that the file is still read.
bool RefusesAccess(int error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// Windows refuses the access itself.
bool WrongHandleMode(int error) {
  return error == ERROR_ACCESS_DENIED;
}

// Windows makes a copy in one way only, through memory under a temporary name: only the lock
// and the sync are ever left out.
bool NotSupportedHere(FileOperation operation, int error) {
  switch (operation) {
    case FileOperation::kLock:
      return !error_kinds::SharingConflict(error);
    case FileOperation::kSync:
      return NoSuchFunction(error);
    default:
      return false;
  }
}

ReadOnlyCause ReadOnlyCauseOf(int refusal) {
  return refusal == ERROR_WRITE_PROTECT ? ReadOnlyCause::kReadOnlyFileSystem
                                        : ReadOnlyCause::kAccessRefused;
}

bool InterruptedCall(int error) {
  return error == ERROR_OPERATION_ABORTED;
}

int OutOfMemoryError() {
  return ERROR_NOT_ENOUGH_MEMORY;
}

int FolderRefusedError() {
  return ERROR_ACCESS_DENIED;
}

int LastSystemError() {
  return static_cast<int>(GetLastError());
}

// The system's sentence without its full stop and line end, in the form of the POSIX texts.
// It is kept in memory of its own, since the report of memory that ran out needs it too.
std::string_view ErrorText(int error) {
  static std::array<char, 512> text;
  std::array<wchar_t, 256> wide{};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, wide.data(),
                                static_cast<DWORD>(wide.size()), nullptr);
  while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                        wide[length - 1] == L' ' || wide[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) {
    const int written = std::snprintf(text.data(), text.size(), "Unknown error %d", error);
    return {text.data(), static_cast<std::size_t>(written)};
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr);
  return {text.data(), static_cast<std::size_t>(size)};
}

}  // namespace fdbutil
