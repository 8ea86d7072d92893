#include "support/system_call_counts.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>

// The calls themselves, as the linker names them once they are wrapped: the names are the
// linker's, not ours to choose.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t __real_pwrite(int fd, const void* buffer, size_t count, off_t offset);
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_ftruncate(int fd, off_t length);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace fdbutil {
namespace {

// A file by its device and inode, so that the counts follow it under any name.
using Identity = std::pair<dev_t, ino_t>;

std::map<Identity, SystemCallCounts>& AllCounts() {
  static std::map<Identity, SystemCallCounts> counts;
  return counts;
}

void Count(int fd, int SystemCallCounts::*which) {
  struct stat status {};
  if (fstat(fd, &status) == 0) ++(AllCounts()[{status.st_dev, status.st_ino}].*which);
}

}  // namespace

SystemCallCounts SystemCallCountsOf(std::string_view path) {
  struct stat status {};
  if (stat(std::string(path).c_str(), &status) != 0) return {};
  const auto found = AllCounts().find({status.st_dev, status.st_ino});
  return found == AllCounts().end() ? SystemCallCounts{} : found->second;
}

void ResetSystemCallCounts() {
  AllCounts().clear();
}

}  // namespace fdbutil

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {

ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  fdbutil::Count(fd, &fdbutil::SystemCallCounts::reads);
  return __real_pread(fd, buffer, count, offset);
}

ssize_t __wrap_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  fdbutil::Count(fd, &fdbutil::SystemCallCounts::writes);
  return __real_pwrite(fd, buffer, count, offset);
}

ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  fdbutil::Count(fd, &fdbutil::SystemCallCounts::writes);
  return __real_write(fd, buffer, count);
}

int __wrap_ftruncate(int fd, off_t length) {
  fdbutil::Count(fd, &fdbutil::SystemCallCounts::truncations);
  return __real_ftruncate(fd, length);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)
