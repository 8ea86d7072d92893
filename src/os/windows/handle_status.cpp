#include "os/windows/handle_status.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "os/windows/handle.h"

namespace fdbutil {
namespace {

// The permission bits that the read-only attribute stands for, and those without it.
constexpr unsigned kReadOnlyPermissions = 0444;
constexpr unsigned kOrdinaryPermissions = 0666;

std::uint64_t Joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

HandleStatus LastFailure() {
  return {FailedStatus(static_cast<int>(GetLastError()))};
}

// Nothing for a file on a disk; else the status of the device or pipe, or of the failed
// question.
std::optional<HandleStatus> StatusUnlessOnDisk(HANDLE handle) {
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return LastFailure();
  if (type != FILE_TYPE_DISK) {
    return HandleStatus{{0, FileKind::kOther, 0, kOrdinaryPermissions, {}, 0, 0, 1}};
  }
  return std::nullopt;
}

HandleStatus DiskFileStatus(DWORD attributes, std::int64_t size, FileIdentity identity,
                            std::uint64_t links) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return {{0, folder ? FileKind::kDirectory : FileKind::kRegular, size,
           readOnly ? kReadOnlyPermissions : kOrdinaryPermissions, identity, 0, 0, links},
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

HandleStatus FullStatus(HANDLE handle) {
  if (const std::optional<HandleStatus> other = StatusUnlessOnDisk(handle)) return *other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return LastFailure();
  return DiskFileStatus(
      info.dwFileAttributes,
      static_cast<std::int64_t>(Joined(info.nFileSizeHigh, info.nFileSizeLow)),
      {info.dwVolumeSerialNumber, Joined(info.nFileIndexHigh, info.nFileIndexLow)},
      info.nNumberOfLinks);
}

// The index of the file on its volume, as GetFileInformationByHandle gives it, without the
// volume. Only ntdll, which every process has loaded, has a call that asks for the index
// alone; no import names it.
std::optional<std::uint64_t> FileIndex(HANDLE handle) {
  using Query = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
  static const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  IO_STATUS_BLOCK done{};
  FILE_INTERNAL_INFORMATION index{};
  if (query == nullptr ||
      query(handle, &done, &index, sizeof index, FileInternalInformation) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(index.IndexNumber.QuadPart);
}

// The status of a file on the volume given, from the questions of the file's own that go to
// no volume; nothing where one of them is not answered.
std::optional<HandleStatus> StatusOnVolume(HANDLE handle, DWORD volume) {
  FILE_ATTRIBUTE_TAG_INFO attributes{};
  FILE_STANDARD_INFO standard{};
  const std::optional<std::uint64_t> index = FileIndex(handle);
  if (!index ||
      GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &attributes, sizeof attributes) ==
          0 ||
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0) {
    return std::nullopt;
  }
  return DiskFileStatus(attributes.FileAttributes, standard.EndOfFile.QuadPart, {volume, *index},
                        standard.NumberOfLinks);
}

// The current folder as the system holds it; empty where it cannot be told.
std::wstring CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length > folder.size()) {
    folder.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(length <= folder.size() ? length : 0);
  return folder;
}

}  // namespace

FileStatus FailedStatus(int error) {
  FileStatus status;
  status.error = error;
  return status;
}

HandleStatus StatusOfHandle(NativeHandle handle) {
  return FullStatus(AsHandle(handle));
}

HandleStatus StatusOfEntry(NativeHandle handle) {
  struct FolderVolume {
    std::wstring folder;
    DWORD volume = 0;
  };
  static FolderVolume known;
  const HANDLE entry = AsHandle(handle);
  if (const std::optional<HandleStatus> other = StatusUnlessOnDisk(entry)) return *other;
  const std::wstring folder = CurrentFolder();
  if (!folder.empty() && folder == known.folder) {
    if (const std::optional<HandleStatus> quick = StatusOnVolume(entry, known.volume)) {
      return *quick;
    }
  }
  const HandleStatus full = FullStatus(entry);
  if (full.file.error == 0 && !folder.empty()) {
    known = {folder, static_cast<DWORD>(full.file.identity.device)};
  }
  return full;
}

}  // namespace fdbutil
