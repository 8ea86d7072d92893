#include "os/system_file.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "os/error_mapping.h"
#include "os/signals.h"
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
// The attempts at a unique name before the names count as all taken.
constexpr int kUniqueNameAttempts = 100;

HANDLE AsHandle(NativeHandle handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the number is a handle the system gave.
  return reinterpret_cast<HANDLE>(handle);
}

SystemResult LastError() {
  return {-1, static_cast<int>(GetLastError())};
}

SystemResult Unsupported() {
  return {-1, ERROR_NOT_SUPPORTED};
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

std::string UniqueSuffix() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random(GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32));
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kLetters[pick(random)];
  return suffix;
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
  mayWrite_ = mode != OpenMode::kReadOnly;
  return Adopt(native, status.file);
}

SystemResult SystemFile::Create(std::string_view name) {
  const std::wstring path = WideFromUtf8(name);
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, kShared, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  handle_ = reinterpret_cast<NativeHandle>(handle);
  mayWrite_ = true;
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
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mayWrite_ ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(AsHandle(handle_), flags, 0, MAXDWORD, MAXDWORD, &whole) == 0) return LastError();
  return {0, 0};
}

// Windows makes no file without a name: the backup gets a temporary name instead.
SystemResult SystemFile::CreateUnnamed(std::string_view) {
  return Unsupported();
}

SystemResult SystemFile::GiveName(std::string_view) {
  return Unsupported();
}

// The file may be renamed while it is open, so that the copy gets its name before the close.
SystemResult SystemFile::CreateUnique(std::string_view prefix, std::string& name) {
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    std::string candidate = std::string(prefix) + UniqueSuffix();
    const std::wstring path = WideFromUtf8(candidate);
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShared | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<NativeHandle>(handle);
      mayWrite_ = true;
      TakeStatus();
      name = std::move(candidate);
      return {handle_, 0};
    }
    if (!NameTaken(LastError().error)) return LastError();
  }
  return {-1, ERROR_FILE_EXISTS};
}

// No clone, no copy inside the system and no search for data: the backup is copied through
// memory from the database's own handle, the one that its lock lets through.
SystemResult SystemFile::CloneFrom(const SystemFile&) {
  return Unsupported();
}

SystemResult SystemFile::CopyFrom(const SystemFile&, std::int64_t, std::int64_t) {
  return Unsupported();
}

SystemResult SystemFile::FindData(std::int64_t) const {
  return Unsupported();
}

SystemResult SystemFile::FindHole(std::int64_t) const {
  return Unsupported();
}

// Windows files have no permission bits and no POSIX owner: the backup keeps the defaults.
SystemResult SystemFile::SetPermissions(unsigned) {
  return Unsupported();
}

SystemResult SystemFile::SetOwner(unsigned, unsigned) {
  return Unsupported();
}

SystemResult SystemFile::Sync() {
  return RetriedAfterInterrupt([&]() -> SystemResult {
    return FlushFileBuffers(AsHandle(handle_)) != 0 ? SystemResult{0, 0} : LastError();
  });
}

SystemResult SystemFile::SyncData() {
  return Sync();
}

// A further name is never given: the backup's temporary name becomes its name instead, by a
// rename that refuses to replace.
SystemResult LinkFile(std::string_view, std::string_view) {
  return Unsupported();
}

SystemResult MoveFileWithoutReplacing(std::string_view from, std::string_view to) {
  const std::wstring source = WideFromUtf8(from);
  const std::wstring target = WideFromUtf8(to);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return {0, 0};
  return LastError();
}

SystemResult RemoveFile(std::string_view name) {
  const std::wstring path = WideFromUtf8(name);
  if (DeleteFileW(path.c_str()) != 0) return {0, 0};
  return LastError();
}

// The only new name is given by MoveFileWithoutReplacing, which writes it through already.
SystemResult SyncFolder(std::string_view) {
  return {0, 0};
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
