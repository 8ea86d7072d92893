#include "os/system_file.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "os/error_mapping.h"
#include "os/signals.h"
#include "os/windows/handle.h"
#include "os/windows/handle_status.h"
#include "os/windows/interrupted_call.h"
#include "os/windows/wide_text.h"

namespace fdbutil {
namespace {

// Other programs may read and write the file while it is open, and a program that denies
// sharing keeps the open from succeeding (a sharing violation).
constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;
// What one read or write moves at most.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

SystemResult LastError() {
  return {-1, static_cast<int>(GetLastError())};
}

// Made again after the end of the run cut it short, but only once the safe point has acted
// on the termination (os/signals.h), which ends the program there.
template <typename Call>
SystemResult RetriedAfterInterrupt(Call call) {
  for (;;) {
    const SystemResult result = call();
    if (!InterruptedCall(result.error)) return result;
    ServicePendingSignals();
  }
}

DWORD AccessFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case OpenMode::kWriteOnly:
      return GENERIC_WRITE;
    case OpenMode::kReadOnly:
      return GENERIC_READ;
  }
  return GENERIC_READ;  // not reached: every mode is listed
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

DWORD TransferSize(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kLargestTransfer));
}

// A name of the current folder's own, with no folder or drive before it.
bool EntryName(std::wstring_view name) {
  return name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

}  // namespace

SystemFile::~SystemFile() {
  if (IsOpen()) static_cast<void>(Close());
}

// A link rule of a shared folder has no counterpart: Windows folders have no sticky bit. A
// name of the current folder's own that is opened as itself, as the note is, is an entry of
// the folder, on its volume: the status needs no question of the volume (StatusOfEntry).
SystemResult SystemFile::Open(std::string_view name, OpenMode mode, LinkRule links) {
  const std::wstring path = WideFromUtf8(name);
  const bool noLink = links == LinkRule::kFollowNone;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle =
      CreateFileW(path.c_str(), AccessFor(mode), kShared, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const auto native = reinterpret_cast<NativeHandle>(handle);
  const HandleStatus status =
      noLink && EntryName(path) ? StatusOfEntry(native) : StatusOfHandle(native);
  if (noLink && status.reparsePoint) {
    CloseHandle(handle);
    return {-1, ERROR_CANT_RESOLVE_FILENAME};
  }
  mode_ = mode;
  return Adopt(native, status.file);
}

SystemResult SystemFile::Create(std::string_view name) {
  const std::wstring path = WideFromUtf8(name);
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShared, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  handle_ = reinterpret_cast<NativeHandle>(handle);
  mode_ = OpenMode::kWriteOnly;
  return {handle_, 0};
}

// What was written reaches the disk through SyncData, which the pass calls before the close.
SystemResult SystemFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = kNoHandle;
  if (CloseHandle(handle) != 0) return {0, 0};
  return LastError();
}

FileStatus SystemFile::Status() const {
  return StatusOfHandle(handle_).file;
}

FileStatus StatusOf(std::string_view name) {
  const std::wstring path = WideFromUtf8(name);
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShared | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailedStatus(LastError().error);
  const FileStatus status = StatusOfHandle(reinterpret_cast<NativeHandle>(handle)).file;
  CloseHandle(handle);
  return status;
}

// The link itself is opened, as a reparse point.
FileStatus StatusOfEntry(std::string_view name) {
  const std::wstring path = WideFromUtf8(name);
  const HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, kShared | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailedStatus(LastError().error);
  const HandleStatus status = StatusOfHandle(reinterpret_cast<NativeHandle>(handle));
  FileStatus entry = status.file;
  if (entry.error == 0 && status.reparsePoint) entry.kind = FileKind::kSymbolicLink;
  CloseHandle(handle);
  return entry;
}

// Without the sticky folders of POSIX, a trusted link is any link.
bool FollowsLink(std::string_view name, LinkRule links) {
  return links != LinkRule::kFollowNone && StatusOfEntry(name).kind == FileKind::kSymbolicLink;
}

// A read that starts at or after the end fails as the end of the file: no bytes.
SystemResult SystemFile::ReadAt(std::span<std::uint8_t> into, std::int64_t offset) const {
  return RetriedAfterInterrupt([&]() -> SystemResult {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (ReadFile(AsHandle(handle_), into.data(), TransferSize(into.size()), &got, &at) != 0) {
      return {got, 0};
    }
    const SystemResult failed = LastError();
    return failed.error == ERROR_HANDLE_EOF ? SystemResult{0, 0} : failed;
  });
}

SystemResult SystemFile::WriteAt(std::span<const std::uint8_t> from, std::int64_t offset) {
  return RetriedAfterInterrupt([&]() -> SystemResult {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (WriteFile(AsHandle(handle_), from.data(), TransferSize(from.size()), &written, &at) != 0) {
      return {written, 0};
    }
    return LastError();
  });
}

SystemResult SystemFile::Write(std::span<const std::uint8_t> from) {
  return RetriedAfterInterrupt([&]() -> SystemResult {
    DWORD written = 0;
    if (WriteFile(AsHandle(handle_), from.data(), TransferSize(from.size()), &written, nullptr) !=
        0) {
      return {written, 0};
    }
    return LastError();
  });
}

// The end of the file goes where the file's position is; the position of the writes that
// come after is kept.
SystemResult SystemFile::TruncateTo(std::int64_t length) {
  const HANDLE handle = AsHandle(handle_);
  LARGE_INTEGER kept{};
  if (SetFilePointerEx(handle, LARGE_INTEGER{}, &kept, FILE_CURRENT) == 0) return LastError();
  LARGE_INTEGER end{};
  end.QuadPart = length;
  if (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) == 0) return LastError();
  const SystemResult cut = SetEndOfFile(handle) != 0 ? SystemResult{0, 0} : LastError();
  SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
  return cut;
}

// Windows refuses a write into another process's lock as a lock violation.
bool SystemFile::LockedAgainstWriting() const {
  return false;
}

// Windows enforces the lock on every other handle's reads and writes; this handle's own go on.
SystemResult SystemFile::LockWhole() {
  OVERLAPPED whole = At(0);
  const DWORD exclusive = mode_ != OpenMode::kReadOnly ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | exclusive;
  if (LockFileEx(AsHandle(handle_), flags, 0, MAXDWORD, MAXDWORD, &whole) != 0) return {0, 0};
  const SystemResult failed = LastError();
  return NotSupportedHere(FileOperation::kLock, failed.error) ? SystemResult{0, 0} : failed;
}

// A console or a pipe, which stores nothing, has nothing to wait for.
SystemResult SystemFile::Sync() {
  const SystemResult synced = RetriedAfterInterrupt([&]() -> SystemResult {
    return FlushFileBuffers(AsHandle(handle_)) != 0 ? SystemResult{0, 0} : LastError();
  });
  return NotSupportedHere(FileOperation::kSync, synced.error) ? SystemResult{0, 0} : synced;
}

SystemResult SystemFile::SyncData() {
  return Sync();
}

SystemResult RemoveFile(std::string_view name) {
  const std::wstring path = WideFromUtf8(name);
  if (DeleteFileW(path.c_str()) != 0) return {0, 0};
  return LastError();
}

int EnterFolder(std::string_view folder) {
  const std::wstring path = WideFromUtf8(folder);
  return SetCurrentDirectoryW(path.c_str()) != 0 ? 0 : LastError().error;
}

// Windows has no limit of the file size for a process.
int ShortWriteError(std::int64_t) {
  return ERROR_DISK_FULL;
}

}  // namespace fdbutil
