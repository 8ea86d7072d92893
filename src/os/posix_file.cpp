/*
 * Wraps Linux file calls on one handle and hands back each outcome as a value paired with an
 * errno, so callers decide what a failure means. Open passes the new handle to Adopt, which takes
 * the kind, identity and length from Status; Create and CreateUnique set the handle themselves. A
 * file looks up its counters when it gets its handle and keeps the pointer. Positioned reads and
 * writes leave the handle's own offset alone, while Write, FindData and FindHole move it.
 */
#include "os/posix_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace fdbutil {
namespace {

// The process's umask still takes bits away: with umask 022 a new file gets 0644.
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

// Runs the call again only after EINTR, with the same arguments. A short transfer counts as
// success, so the caller must compare the value with the length it asked for.
template <typename Call>
SystemResult Repeated(Call call) {
  for (;;) {
    const std::int64_t value = call();
    if (value >= 0) return {value, 0};
    if (errno != EINTR) return {value, errno};
  }
}

// Reads and writes wait as on any file, however the handle was opened.
SystemResult MakeBlocking(int handle) {
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0) return {-1, errno};
  if (::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) return {-1, errno};
  return {0, 0};
}

// Nothing is counted, and no open looks anything up, until a test asks for counts.
bool counting = false;

// Map entries stay at their address when others are added, so the pointers that open files keep
// remain valid as long as no entry is erased.
std::map<std::string, IoCounts, std::less<>>& AllCounts() {
  static std::map<std::string, IoCounts, std::less<>> counts;
  return counts;
}

// A file opened before counting began keeps a null pointer and stays uncounted until it is opened
// again.
IoCounts* CountsOf(std::string_view name) {
  return counting ? &IoCountsFor(name) : nullptr;
}

void Count(IoCounts* counts, int IoCounts::*which) {
  if (counts != nullptr) ++(counts->*which);
}

}  // namespace

IoCounts& IoCountsFor(std::string_view name) {
  counting = true;
  auto& counts = AllCounts();
  auto found = counts.find(name);
  if (found == counts.end()) found = counts.emplace(std::string(name), IoCounts{}).first;
  return found->second;
}

// Zeroes the entries in place; clearing the map would leave open files with dangling pointers.
void ResetIoCounts() {
  counting = true;
  for (auto& [name, counts] : AllCounts()) counts = IoCounts{};
}

PosixFile::~PosixFile() {
  if (IsOpen()) static_cast<void>(Close());
}

// The open itself must not wait: a named pipe that nobody reads, or a file that another
// process holds a lease on, would stop the program for good or for the lease's break time.
SystemResult PosixFile::Open(std::string_view name, OpenMode mode) {
  const std::string path(name);
  // With O_NONBLOCK, opening a pipe for writing that has no reader fails with ENXIO, and a leased
  // file fails with EWOULDBLOCK.
  const SystemResult opened =
      Repeated([&] { return ::open(path.c_str(), OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC); });
  if (opened.Failed()) return opened;
  const SystemResult adopted = Adopt(static_cast<int>(opened.value), name);
  // Reads and writes of a regular file never wait, whatever the flag says.
  if (adopted.Failed() || kind_ == FileKind::kRegular) return adopted;
  const SystemResult blocking = MakeBlocking(handle_);
  if (!blocking.Failed()) return adopted;
  static_cast<void>(Close());
  return blocking;
}

SystemResult PosixFile::Create(std::string_view name) {
  const std::string path(name);
  const SystemResult created = Repeated([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOrdinaryPermissions);
  });
  if (created.Failed()) return created;
  handle_ = static_cast<int>(created.value);
  counts_ = CountsOf(name);
  return created;
}

// Takes ownership of the handle even on failure, when it closes it. A directory opens without
// error for reading, so it is turned away here with EISDIR.
SystemResult PosixFile::Adopt(int handle, std::string_view name) {
  handle_ = handle;
  counts_ = CountsOf(name);
  const FileStatus status = Status();
  kind_ = status.kind;
  identity_ = status.identity;
  lengthAtOpen_ = status.size;
  if (status.error == 0 && status.kind != FileKind::kDirectory) return {handle, 0};
  static_cast<void>(Close());
  return {-1, status.error != 0 ? status.error : EISDIR};
}

SystemResult PosixFile::Close() {
  const int handle = handle_;
  // Cleared before the close, so that the destructor cannot close the number again after another
  // open has reused it. The file counts as closed even when an error is returned.
  handle_ = -1;
  // Linux gives the handle back even when close is interrupted, so it is never repeated.
  if (::close(handle) == 0 || errno == EINTR) return {0, 0};
  return {-1, errno};
}

FileStatus PosixFile::Status() const {
  struct stat status {};
  if (::fstat(handle_, &status) != 0) return {errno, FileKind::kOther, 0, 0, {}};
  const FileKind kind = S_ISREG(status.st_mode)   ? FileKind::kRegular
                        : S_ISDIR(status.st_mode) ? FileKind::kDirectory
                                                  : FileKind::kOther;
  // The mask drops the set-id and sticky bits: 04755 is reported as 0755.
  return {0,
          kind,
          static_cast<std::int64_t>(status.st_size),
          static_cast<unsigned>(status.st_mode & 0777),
          {status.st_dev, status.st_ino},
          status.st_uid,
          status.st_gid};
}

SystemResult PosixFile::ReadAt(std::span<std::uint8_t> into, std::int64_t offset) const {
  Count(counts_, &IoCounts::reads);
  return Repeated([&] { return ::pread(handle_, into.data(), into.size(), offset); });
}

SystemResult PosixFile::WriteAt(std::span<const std::uint8_t> from, std::int64_t offset) {
  Count(counts_, &IoCounts::writes);
  return Repeated([&] { return ::pwrite(handle_, from.data(), from.size(), offset); });
}

SystemResult PosixFile::Write(std::span<const std::uint8_t> from) {
  Count(counts_, &IoCounts::writes);
  return Repeated([&] { return ::write(handle_, from.data(), from.size()); });
}

SystemResult PosixFile::TruncateTo(std::int64_t length) {
  Count(counts_, &IoCounts::truncations);
  return Repeated([&] { return ::ftruncate(handle_, length); });
}

// Asks whether a write lock could be placed, so a read lock held through another open of the file
// also gives true. A failed query counts as not locked.
bool PosixFile::LockedAgainstWriting() const {
  // The zeroed l_pid matters: the F_OFD commands refuse any other value.
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;  // the whole file, however long it grows
  if (::fcntl(handle_, F_OFD_GETLK, &query) != 0) return false;
  return query.l_type != F_UNLCK;
}

SystemResult PosixFile::LockWhole() {
  const int flags = ::fcntl(handle_, F_GETFL);
  if (flags < 0) return {-1, errno};
  struct flock whole {};
  // A write lock needs a handle open for writing, so a read-only one takes a shared lock. It
  // belongs to this open of the file: closing another handle from a separate open does not release
  // it.
  whole.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // the whole file, however long it grows
  // Never waits, so it is never interrupted.
  if (::fcntl(handle_, F_OFD_SETLK, &whole) != 0) return {-1, errno};
  return {0, 0};
}

SystemResult PosixFile::CreateUnique(std::string_view prefix, std::string& name) {
  std::string pattern = std::string(prefix) + "XXXXXX";
  const SystemResult created = Repeated([&] { return ::mkostemp(pattern.data(), O_CLOEXEC); });
  if (created.Failed()) return created;
  handle_ = static_cast<int>(created.value);
  kind_ = FileKind::kRegular;
  // Looked up before the move below takes the text; by now the pattern holds the finished name.
  counts_ = CountsOf(pattern);
  name = std::move(pattern);
  return created;
}

SystemResult PosixFile::CloneFrom(const PosixFile& source) {
  return Repeated([&] { return ::ioctl(handle_, FICLONE, source.handle_); });
}

SystemResult PosixFile::CopyFrom(const PosixFile& source, std::int64_t offset,
                                 std::int64_t length) {
  Count(counts_, &IoCounts::writes);
  return Repeated([&] {
    // Set afresh for each try, since the call advances both. It may copy less than asked: 4096 of
    // 8192 bytes at offset 0 means the caller goes on at 4096.
    loff_t from = offset;
    loff_t to = offset;
    return ::copy_file_range(source.handle_, &from, handle_, &to, static_cast<std::size_t>(length),
                             0);
  });
}

// Fails with ENXIO when no data follows `from`.
SystemResult PosixFile::FindData(std::int64_t from) const {
  return Repeated([&] { return ::lseek(handle_, from, SEEK_DATA); });
}

// The end of the file counts as a hole: a fully written file of 8192 bytes gives 8192 from offset
// 0.
SystemResult PosixFile::FindHole(std::int64_t from) const {
  return Repeated([&] { return ::lseek(handle_, from, SEEK_HOLE); });
}

SystemResult PosixFile::SetPermissions(unsigned permissions) {
  return Repeated([&] { return ::fchmod(handle_, permissions); });
}

SystemResult PosixFile::SetOwner(unsigned owner, unsigned group) {
  return Repeated([&] { return ::fchown(handle_, owner, group); });
}

SystemResult PosixFile::Sync() {
  return Repeated([&] { return ::fsync(handle_); });
}

// Leaves out metadata that reading the data back does not need, such as the modification time; a
// changed length is still written.
SystemResult PosixFile::SyncData() {
  return Repeated([&] { return ::fdatasync(handle_); });
}

// An existing target is replaced in one step, and handles open on it keep the old file. Both names
// must be on the same file system.
SystemResult RenameFile(std::string_view from, std::string_view to) {
  const std::string source(from);
  const std::string target(to);
  return Repeated([&] { return ::rename(source.c_str(), target.c_str()); });
}

SystemResult RemoveFile(std::string_view name) {
  const std::string path(name);
  return Repeated([&] { return ::unlink(path.c_str()); });
}

// Makes created, renamed or removed names in the folder durable, which syncing the file itself
// does not promise.
SystemResult SyncFolder(std::string_view name) {
  const std::string path(name);
  const SystemResult opened =
      Repeated([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (opened.Failed()) return opened;
  const int handle = static_cast<int>(opened.value);
  const SystemResult synced = Repeated([&] { return ::fsync(handle); });
  ::close(handle);
  return synced;
}

}  // namespace fdbutil
