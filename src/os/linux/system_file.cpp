#include "os/system_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/error_mapping.h"
#include "os/linux/descriptor.h"
#include "os/linux/retried_call.h"

namespace fdbutil {
namespace {

constexpr mode_t kOrdinaryPermissions = 0666;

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

// A file that stores nothing has nothing to wait for.
SystemResult StoredUnlessNothingToStore(SystemResult synced) {
  return synced.Failed() && NotSupportedHere(FileOperation::kSync, synced.error) ? SystemResult{}
                                                                                 : synced;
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
  mode_ = mode;
  const SystemResult adopted = Adopt(opened.value);
  // Reads and writes of a regular file never wait, whatever the flag says.
  if (adopted.Failed() || kind_ == FileKind::kRegular) return adopted;
  const SystemResult blocking = MakeBlocking(Descriptor(handle_));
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
  handle_ = created.value;
  mode_ = OpenMode::kWriteOnly;
  return created;
}

SystemResult SystemFile::Close() {
  const int handle = Descriptor(handle_);
  handle_ = kNoHandle;
  // Linux gives the handle back even when close is interrupted, so it is never repeated.
  if (::close(handle) == 0 || errno == EINTR) return {0, 0};
  return {-1, errno};
}

FileStatus SystemFile::Status() const {
  struct stat status {};
  if (::fstat(Descriptor(handle_), &status) != 0) return FailedStatus(errno);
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
  return RetriedAfterInterrupt(
      [&] { return ::pread(Descriptor(handle_), into.data(), into.size(), offset); });
}

SystemResult SystemFile::WriteAt(std::span<const std::uint8_t> from, std::int64_t offset) {
  return RetriedAfterInterrupt(
      [&] { return ::pwrite(Descriptor(handle_), from.data(), from.size(), offset); });
}

SystemResult SystemFile::Write(std::span<const std::uint8_t> from) {
  return RetriedAfterInterrupt(
      [&] { return ::write(Descriptor(handle_), from.data(), from.size()); });
}

SystemResult SystemFile::TruncateTo(std::int64_t length) {
  return RetriedAfterInterrupt([&] { return ::ftruncate(Descriptor(handle_), length); });
}

bool SystemFile::LockedAgainstWriting() const {
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // the whole file, however long it grows
  if (::fcntl(Descriptor(handle_), F_OFD_GETLK, &query) != 0) return false;
  return query.l_type != F_UNLCK;
}

SystemResult SystemFile::LockWhole() {
  struct flock whole {};
  whole.l_type = mode_ == OpenMode::kReadOnly ? F_RDLCK : F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // the whole file, however long it grows
  // Never waits, so it is never interrupted.
  if (::fcntl(Descriptor(handle_), F_OFD_SETLK, &whole) == 0) return {0, 0};
  const int error = errno;
  return NotSupportedHere(FileOperation::kLock, error) ? SystemResult{0, 0}
                                                       : SystemResult{-1, error};
}

SystemResult SystemFile::Sync() {
  return StoredUnlessNothingToStore(
      RetriedAfterInterrupt([&] { return ::fsync(Descriptor(handle_)); }));
}

SystemResult SystemFile::SyncData() {
  return StoredUnlessNothingToStore(
      RetriedAfterInterrupt([&] { return ::fdatasync(Descriptor(handle_)); }));
}

SystemResult RemoveFile(std::string_view name) {
  const std::string path(name);
  return RetriedAfterInterrupt([&] { return ::unlink(path.c_str()); });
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
