#include "os/folder_names.h"

#include <windows.h>

#include <string>

#include "os/windows/wide_text.h"

namespace fdbutil {

// The names come as the file system stores them, in UTF-8.
FolderNames NamesInFolder(std::string_view folder, std::span<const std::string_view> prefixes) {
  const std::wstring pattern = WideFromUtf8(folder) + L"\\*";
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const int error = static_cast<int>(GetLastError());
    // A folder without any entry, not even "." (the root of a drive).
    return {error == ERROR_FILE_NOT_FOUND ? 0 : error, {}};
  }
  FolderNames found;
  do {
    std::string name = Utf8FromWide(entry.cFileName);
    if (ListedName(name, prefixes)) found.names.push_back(std::move(name));
  } while (FindNextFileW(search, &entry) != 0);
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) found.error = static_cast<int>(error);
  FindClose(search);
  return found;
}

}  // namespace fdbutil
