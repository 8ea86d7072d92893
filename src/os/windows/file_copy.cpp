// The copy of a file on Windows: a file under a temporary name, which Windows may rename while
// it is open, filled through memory from the source's own handle (the one that the source's
// lock lets through), and given its name by a rename that never replaces. Windows makes no
// file without a name, shares no data between files and keeps no permission bits or owner
// that a copy would need to take over.

#include "os/file_copy.h"

#include <windows.h>

#include <random>
#include <string>

#include "os/windows/wide_text.h"

namespace fdbutil {
namespace {

// The attempts at a unique name before the names count as all taken.
constexpr int kUniqueNameAttempts = 100;

std::string UniqueSuffix() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random(GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32));
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kLetters[pick(random)];
  return suffix;
}

// A new file for reading and writing under `name`, shared with a rename and a removal.
HANDLE CreateNew(const std::string& name) {
  const std::wstring path = WideFromUtf8(name);
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

FileFailure FileCopy::Create() {
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    std::string candidate = name_ + "." + UniqueSuffix();
    const HANDLE handle = CreateNew(candidate);
    if (handle != INVALID_HANDLE_VALUE) {
      file_.TakeNew(reinterpret_cast<NativeHandle>(handle));
      temporaryName_ = std::move(candidate);
      return {};
    }
    const int error = LastSystemError();
    if (!NameTaken(error)) return Failure(FileOperation::kCreateBackup, error);
  }
  return Failure(FileOperation::kCreateBackup, ERROR_FILE_EXISTS);
}

FileFailure FileCopy::Fill(const SystemFile& source, const FileStatus& status) {
  const SystemResult copied = CopyStretch(source, 0, status.size);
  return copied.Failed() ? Failure(FileOperation::kCopy, copied.error) : FileFailure{};
}

SystemResult FileCopy::CopyStretch(const SystemFile& source, std::int64_t from, std::int64_t to) {
  return CopyThroughMemory(source, from, to);
}

// The rename is written through, so that the name is on the disk when it returns.
FileFailure FileCopy::Name(std::string_view name) {
  const std::wstring source = WideFromUtf8(temporaryName_);
  const std::wstring target = WideFromUtf8(name);
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
    return {FileOperation::kCreateBackup, name, LastSystemError()};
  }
  temporaryName_.clear();
  name_ = name;
  return {};
}

}  // namespace fdbutil
