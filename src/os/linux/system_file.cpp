#include "os/system_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/signals.h"

namespace fdbutil {
namespace {

constexpr mode_t kOrdinaryPermissions = 0666;
constexpr mode_t kOwnerOnlyPermissions = 0600;

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kWriteOnly:
      return O_WRONLY;
    case OpenMode::kReadOnly:
      return O_RDONLY;
  }
  return O_RDONLY;  // not reached: every mode is listed
}

// Made again after a signal interrupted it, but only once the safe point has acted on a
// termination noted meanwhile: that ends the program there, so that a call that would wait
// again for good never outlives the signal.
template <typename Call>
SystemResult RetriedAfterInterrupt(Call call) {
  for (;;) {
    const std::int64_t value = call();
    if (value >= 0) return {value, 0};
    if (errno != EINTR) return {value, errno};
    ServicePendingSignals();
  }
}

FileStatus FailedStatus(int error) {
  FileStatus status;
  status.error = error;
  return status;
}

FileStatus StatusFrom(const struct stat& status) {
  const FileKind kind = S_ISREG(status.st_mode)   ? FileKind::kRegular
                        : S_ISDIR(status.st_mode) ? FileKind::kDirectory
                        : S_ISLNK(status.st_mode) ? FileKind::kSymbolicLink
                                                  : FileKind::kOther;
  return {0,
          kind,
          static_cast<std::int64_t>(status.st_size),
          static_cast<unsigned>(status.st_mode & 0777),
          {status.st_dev, status.st_ino},
          status.st_uid,
          status.st_gid,
          static_cast<std::uint64_t>(status.st_nlink)};
}

// The folder that holds a name: "." for a name without one.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the symbolic link `path` may be followed under LinkRule::kFollowTrusted. In a sticky
// folder nobody but the link's owner and the folder's owner can replace the link, so the link
// checked here is the one that the open then follows.
bool TrustedLink(const std::string& path) {
  struct stat link {};
  struct stat folder {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Reads and writes wait as on any file, however the handle was opened.
SystemResult MakeBlocking(int handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0) return {-1, errno};
  if (::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) return {-1, errno};
  return {0, 0};
}

}  // namespace

SystemFile::~SystemFile() {
  if (IsOpen()) static_cast<void>(Close());
}

// The open itself must not wait: a named pipe that nobody reads, or a file that another
// process holds a lease on, would stop the program for good or for the lease's break time.
SystemResult SystemFile::Open(std::string_view name, OpenMode mode, LinkRule links) {
  const std::string path(name);
  const int flags = OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC;
  const auto openWith = [&](int linkFlag) {
    return RetriedAfterInterrupt([&] { return ::open(path.c_str(), flags | linkFlag); });
  };
  SystemResult opened = openWith(links == LinkRule::kFollowAny ? 0 : O_NOFOLLOW);
  if (opened.error == ELOOP && links == LinkRule::kFollowTrusted && TrustedLink(path)) {
    opened = openWith(0);
  }
  if (opened.Failed()) return opened;
  const SystemResult adopted = Adopt(static_cast<int>(opened.value));
  // Reads and writes of a regular file never wait, whatever the flag says.
  if (adopted.Failed() || kind_ == FileKind::kRegular) return adopted;
  const SystemResult blocking = MakeBlocking(handle_);
  if (!blocking.Failed()) return adopted;
  static_cast<void>(Close());
  return blocking;
}

SystemResult SystemFile::Create(std::string_view name) {
  const std::string path(name);
  const SystemResult created = RetriedAfterInterrupt([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOrdinaryPermissions);
  });
  if (created.Failed()) return created;
  handle_ = static_cast<int>(created.value);
  return created;
}

SystemResult SystemFile::Close() {
  const int handle = handle_;
  handle_ = kNoHandle;
  // Linux gives the handle back even when close is interrupted, so it is never repeated.
  if (::close(handle) == 0 || errno == EINTR) return {0, 0};
  return {-1, errno};
}

FileStatus SystemFile::Status() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0) return FailedStatus(errno);
  return StatusFrom(status);
}

FileStatus StatusOf(std::string_view name) {
  const std::string path(name);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return FailedStatus(errno);
  return StatusFrom(status);
}

FileStatus StatusOfEntry(std::string_view name) {
  const std::string path(name);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return FailedStatus(errno);
  return StatusFrom(status);
}

bool FollowsLink(std::string_view name, LinkRule links) {
  const std::string path(name);
  switch (links) {
    case LinkRule::kFollowAny:
      return StatusOfEntry(name).kind == FileKind::kSymbolicLink;
    case LinkRule::kFollowNone:
      return false;
    case LinkRule::kFollowTrusted:
      return TrustedLink(path);
  }
  return false;  // not reached: every rule is listed
}

SystemResult SystemFile::ReadAt(std::span<std::uint8_t> into, std::int64_t offset) const {
  return RetriedAfterInterrupt([&] { return ::pread(handle_, into.data(), into.size(), offset); });
}

SystemResult SystemFile::WriteAt(std::span<const std::uint8_t> from, std::int64_t offset) {
  return RetriedAfterInterrupt([&] { return ::pwrite(handle_, from.data(), from.size(), offset); });
}

SystemResult SystemFile::Write(std::span<const std::uint8_t> from) {
  return RetriedAfterInterrupt([&] { return ::write(handle_, from.data(), from.size()); });
}

SystemResult SystemFile::TruncateTo(std::int64_t length) {
  return RetriedAfterInterrupt([&] { return ::ftruncate(handle_, length); });
}

bool SystemFile::LockedAgainstWriting() const {
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // the whole file, however long it grows
  if (::fcntl(handle_, F_OFD_GETLK, &query) != 0) return false;
  return query.l_type != F_UNLCK;
}

SystemResult SystemFile::LockWhole() {
  const int flags = ::fcntl(handle_, F_GETFL);
  if (flags < 0) return {-1, errno};
  struct flock whole {};
  whole.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // the whole file, however long it grows
  // Never waits, so it is never interrupted.
  if (::fcntl(handle_, F_OFD_SETLK, &whole) != 0) return {-1, errno};
  return {0, 0};
}

// The file is named later through the link to its handle in /proc (AT_EMPTY_PATH, the way
// without /proc, needs a privilege), so it is only made where /proc is at hand.
SystemResult SystemFile::CreateUnnamed(std::string_view folder) {
  if (::access("/proc/self/fd", X_OK) != 0) return {-1, EOPNOTSUPP};
  const std::string path(folder);
  const SystemResult created = RetriedAfterInterrupt(
      [&] { return ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnlyPermissions); });
  if (created.Failed()) return created;
  handle_ = static_cast<int>(created.value);
  TakeStatus();
  return created;
}

SystemResult SystemFile::GiveName(std::string_view name) {
  const std::string own = "/proc/self/fd/" + std::to_string(handle_);
  const std::string path(name);
  return RetriedAfterInterrupt(
      [&] { return ::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW); });
}

SystemResult SystemFile::CreateUnique(std::string_view prefix, std::string& name) {
  std::string pattern = std::string(prefix) + "XXXXXX";
  const SystemResult created =
      RetriedAfterInterrupt([&] { return ::mkostemp(pattern.data(), O_CLOEXEC); });
  if (created.Failed()) return created;
  handle_ = static_cast<int>(created.value);
  TakeStatus();
  name = std::move(pattern);
  return created;
}

SystemResult SystemFile::CloneFrom(const SystemFile& source) {
  return RetriedAfterInterrupt([&] { return ::ioctl(handle_, FICLONE, source.handle_); });
}

SystemResult SystemFile::CopyFrom(const SystemFile& source, std::int64_t offset,
                                  std::int64_t length) {
  return RetriedAfterInterrupt([&] {
    loff_t from = offset;
    loff_t to = offset;
    return ::copy_file_range(source.handle_, &from, handle_, &to, static_cast<std::size_t>(length),
                             0);
  });
}

SystemResult SystemFile::FindData(std::int64_t from) const {
  return RetriedAfterInterrupt([&] { return ::lseek(handle_, from, SEEK_DATA); });
}

SystemResult SystemFile::FindHole(std::int64_t from) const {
  return RetriedAfterInterrupt([&] { return ::lseek(handle_, from, SEEK_HOLE); });
}

SystemResult SystemFile::SetPermissions(unsigned permissions) {
  return RetriedAfterInterrupt([&] { return ::fchmod(handle_, permissions); });
}

SystemResult SystemFile::SetOwner(unsigned owner, unsigned group) {
  return RetriedAfterInterrupt([&] { return ::fchown(handle_, owner, group); });
}

SystemResult SystemFile::Sync() {
  return RetriedAfterInterrupt([&] { return ::fsync(handle_); });
}

SystemResult SystemFile::SyncData() {
  return RetriedAfterInterrupt([&] { return ::fdatasync(handle_); });
}

SystemResult LinkFile(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  return RetriedAfterInterrupt([&] { return ::link(source.c_str(), target.c_str()); });
}

SystemResult MoveFileWithoutReplacing(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  const SystemResult moved = RetriedAfterInterrupt([&] {
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  });
  if (moved.error != EINVAL) return moved;  // EINVAL: no such refusal in this file system
  struct stat taken {};
  if (::lstat(target.c_str(), &taken) == 0) return {-1, EEXIST};
  if (errno != ENOENT) return {-1, errno};
  return RetriedAfterInterrupt([&] { return ::rename(source.c_str(), target.c_str()); });
}

SystemResult RemoveFile(std::string_view name) {
  const std::string path(name);
  return RetriedAfterInterrupt([&] { return ::unlink(path.c_str()); });
}

SystemResult SyncFolder(std::string_view name) {
  const std::string path(name);
  const SystemResult opened = RetriedAfterInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (opened.Failed()) return opened;
  const int handle = static_cast<int>(opened.value);
  const SystemResult synced = RetriedAfterInterrupt([&] { return ::fsync(handle); });
  ::close(handle);
  return synced;
}

int EnterFolder(std::string_view folder) {
  const std::string path(folder);
  return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

int ShortWriteError(std::int64_t length) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ENOSPC;
  return length >= static_cast<std::int64_t>(limit.rlim_cur) ? EFBIG : ENOSPC;
}

}  // namespace fdbutil
