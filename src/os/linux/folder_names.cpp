/*
 * Lists a folder's entries that pass the name filter; a read failure midway returns its error with
 * the names found so far.
 */
#include "os/folder_names.h"

#include <dirent.h>

#include <cerrno>
#include <string>

namespace fdbutil {

FolderNames NamesInFolder(std::string_view folder, std::span<const std::string_view> prefixes) {
  const std::string path(folder);
  DIR* entries = ::opendir(path.c_str());
  if (entries == nullptr) return {errno, {}};
  FolderNames found;
  for (;;) {
    // readdir returns null both at the end and on failure; only a cleared errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(entries);
    if (entry == nullptr) {
      found.error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (ListedName(name, prefixes)) found.names.emplace_back(name);
  }
  ::closedir(entries);
  return found;
}

}  // namespace fdbutil
