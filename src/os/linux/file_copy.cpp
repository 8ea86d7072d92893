// The copy of a file on Linux, each step in the best way that the kernel and the file system
// offer, and the next way where they have it not: a clone that shares the data (FICLONE), or
// else a copy inside the kernel (copy_file_range), or else a copy through memory, of the data
// alone, so that holes stay holes; a file without a name (O_TMPFILE), named through its link
// in /proc, or else one under a temporary name.

#include "os/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "os/linux/copy_errors.h"
#include "os/linux/descriptor.h"
#include "os/linux/retried_call.h"
#include "os/signals.h"

namespace fdbutil {
namespace {

constexpr mode_t kOwnerOnlyPermissions = 0600;
// What one copy inside the kernel moves at most: a termination is acted on between two
// pieces, however large the file.
constexpr std::int64_t kSystemCopyPiece = std::int64_t{8} << 20;

// One stretch of the source's bytes, from `start` up to `end`.
struct Stretch {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// A file without a name is named later through the link to its handle in /proc (AT_EMPTY_PATH,
// the way without /proc, needs a privilege), so it is only made where /proc is at hand.
bool CanNameUnnamedFiles() {
  return ::access("/proc/self/fd", X_OK) == 0;
}

SystemResult CreateUnnamed() {
  return RetriedAfterInterrupt(
      [] { return ::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnlyPermissions); });
}

// A new file of the owner alone, under `name` with its last six characters, XXXXXX, made
// into those that make it unique.
SystemResult CreateUnique(std::string& name) {
  return RetriedAfterInterrupt([&] { return ::mkostemp(name.data(), O_CLOEXEC); });
}

SystemResult Clone(int copy, int source) {
  return RetriedAfterInterrupt([&] { return ::ioctl(copy, FICLONE, source); });
}

SystemResult CopyInKernel(int copy, int source, std::int64_t offset, std::int64_t length) {
  return RetriedAfterInterrupt([&] {
    loff_t from = offset;
    loff_t to = offset;
    return ::copy_file_range(source, &from, copy, &to, static_cast<std::size_t>(length), 0);
  });
}

// The next stretch of data at `from` or later, within `length`; empty when only a hole
// follows. Where the file system cannot tell, all the rest is data. The searches move the
// source's own position, which no read or write of the program uses.
Stretch NextData(int source, std::int64_t from, std::int64_t length) {
  const SystemResult data = RetriedAfterInterrupt([&] { return ::lseek(source, from, SEEK_DATA); });
  if (data.Failed()) {
    return FindsOnlyHole(data.error) ? Stretch{length, length} : Stretch{from, length};
  }
  const std::int64_t start = std::min(data.value, length);
  const SystemResult hole =
      RetriedAfterInterrupt([&] { return ::lseek(source, start, SEEK_HOLE); });
  return {start, hole.Failed() ? length : std::min(hole.value, length)};
}

// Only the data are copied, by `copyStretch`, so that the holes of a sparse source stay holes:
// a copy that filled them could need far more room than the disk has. A clone that failed
// part way must leave no data behind.
template <typename CopyStretch>
SystemResult CopyData(SystemFile& copy, int source, std::int64_t length, CopyStretch copyStretch) {
  if (const SystemResult emptied = copy.TruncateTo(0); emptied.Failed()) return emptied;
  for (std::int64_t done = 0; done < length;) {
    const Stretch data = NextData(source, done, length);
    if (data.start == data.end) return copy.TruncateTo(length);  // a hole up to the end
    const SystemResult copied = copyStretch(data);
    if (copied.Failed() || copied.value < data.end) return copied;
    done = data.end;
  }
  return {};
}

// The database's owner keeps the use of the copy when another user, such as root, made it;
// where the copy cannot be given away, or the file system keeps no owners or permissions, it
// stays its maker's alone. The owner goes first: a change of owner may clear permission bits.
void TakeOwnerAndPermissions(int copy, const FileStatus& status) {
  static_cast<void>(
      RetriedAfterInterrupt([&] { return ::fchown(copy, status.owner, status.group); }));
  static_cast<void>(RetriedAfterInterrupt([&] { return ::fchmod(copy, status.permissions); }));
}

// Gives the file the further name `to`; a name that exists already is never replaced, the call
// fails as the name taken (EEXIST).
SystemResult Link(const std::string& from, std::string_view to) {
  const std::string target(to);
  return RetriedAfterInterrupt([&] { return ::link(from.c_str(), target.c_str()); });
}

// Gives the file `from` the name `to` instead, for a file system without further names (FAT):
// a name that exists already is not replaced, the call fails as the name taken. Where the file
// system cannot refuse the replacement itself, the name is looked up first, and one taken in
// the moment between the look and the rename is replaced.
SystemResult MoveWithoutReplacing(const std::string& from, std::string_view to) {
  const std::string target(to);
  const SystemResult moved = RetriedAfterInterrupt([&] {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  });
  if (moved.error != EINVAL) return moved;  // EINVAL: no such refusal in this file system
  struct stat taken {};
  if (::lstat(target.c_str(), &taken) == 0) return {-1, EEXIST};
  if (errno != ENOENT) return {-1, errno};
  return RetriedAfterInterrupt([&] { return ::rename(from.c_str(), target.c_str()); });
}

// Waits until the current folder's entries, such as a name just given, are on the disk.
SystemResult SyncFolder() {
  const SystemResult opened =
      RetriedAfterInterrupt([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (opened.Failed()) return opened;
  const int folder = static_cast<int>(opened.value);
  const SystemResult synced = RetriedAfterInterrupt([&] { return ::fsync(folder); });
  ::close(folder);
  return synced;
}

}  // namespace

FileFailure FileCopy::Create() {
  SystemResult created{-1, 0};
  if (CanNameUnnamedFiles()) {
    created = CreateUnnamed();
    if (created.Failed() && !NotSupportedHere(FileOperation::kCreateBackup, created.error)) {
      return Failure(FileOperation::kCreateBackup, created.error);
    }
  }
  if (created.Failed()) {
    temporaryName_ = name_ + ".XXXXXX";
    created = CreateUnique(temporaryName_);
    if (created.Failed()) {
      temporaryName_.clear();
      return Failure(FileOperation::kCreateBackup, created.error);
    }
  }
  file_.TakeNew(created.value);
  return {};
}

// A clone where the file system makes one; a copy of the data where it cannot clone these
// files at all. The copy then takes the source's owner and permissions.
FileFailure FileCopy::Fill(const SystemFile& source, const FileStatus& status) {
  const int copy = Descriptor(file_.handle_);
  const SystemResult cloned = Clone(copy, Descriptor(source.handle_));
  if (cloned.Failed() && !NotSupportedHere(FileOperation::kClone, cloned.error)) {
    return Failure(FileOperation::kClone, cloned.error);
  }
  if (cloned.Failed()) {
    const SystemResult copied =
        CopyData(file_, Descriptor(source.handle_), status.size,
                 [&](Stretch data) { return CopyStretch(source, data.start, data.end); });
    if (copied.Failed()) return Failure(FileOperation::kCopy, copied.error);
  }
  TakeOwnerAndPermissions(copy, status);
  return {};
}

// Inside the kernel in pieces, each beginning at a safe point, or through memory from the
// first piece that the kernel cannot copy between these two files.
SystemResult FileCopy::CopyStretch(const SystemFile& source, std::int64_t from, std::int64_t to) {
  std::int64_t done = from;
  while (done < to) {
    ServicePendingSignals();
    const SystemResult copied = CopyInKernel(Descriptor(file_.handle_), Descriptor(source.handle_),
                                             done, std::min(to - done, kSystemCopyPiece));
    if (copied.Failed() && NotSupportedHere(FileOperation::kCopy, copied.error)) {
      return CopyThroughMemory(source, done, to);
    }
    if (copied.Failed()) return copied;
    if (copied.value == 0) break;
    done += copied.value;
  }
  return {done, 0};
}

// A copy without a name gets its name through its link in /proc. One under a temporary name
// gets its name as a further one, so that a name taken meanwhile is never replaced; where the
// file system keeps one name only, the temporary name becomes the name, and is gone then. The
// folder's entries then go to the disk with the new name.
FileFailure FileCopy::Name(std::string_view name) {
  SystemResult named{};
  if (temporaryName_.empty()) {
    const std::string own = "/proc/self/fd/" + std::to_string(file_.handle_);
    const std::string path(name);
    named = RetriedAfterInterrupt(
        [&] { return ::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW); });
  } else {
    named = Link(temporaryName_, name);
    if (named.Failed() && KeepsOneNameOnly(named.error)) {
      named = MoveWithoutReplacing(temporaryName_, name);
      if (!named.Failed()) temporaryName_.clear();
    }
  }
  if (named.Failed()) return {FileOperation::kCreateBackup, name, named.error};
  name_ = name;
  const SystemResult settled = SyncFolder();
  if (settled.Failed() && !NotSupportedHere(FileOperation::kSync, settled.error)) {
    return Failure(FileOperation::kSync, settled.error);
  }
  return {};
}

}  // namespace fdbutil
