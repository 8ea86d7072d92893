#pragma once
// One system file handle: each operation one system call, with no buffering of its own.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "os/native_handle.h"
#include "run/open_files.h"

namespace fdbutil {

// What one system call gave: its value, or the system's error number it failed with (errno,
// or GetLastError on Windows).
struct [[nodiscard]] SystemResult {
  std::int64_t value = 0;
  int error = 0;

  bool Failed() const { return error != 0; }
};

enum class OpenMode { kReadWrite, kWriteOnly, kReadOnly };
// kSymbolicLink only for the entry of a name itself (StatusOfEntry): every other status
// follows the link.
enum class FileKind { kRegular, kDirectory, kSymbolicLink, kOther };

// Which symbolic link in place of the file an open follows.
enum class LinkRule {
  // Every link, as the system follows it.
  kFollowAny,
  // None: a link fails the open with ELOOP.
  kFollowNone,
  // In a folder that is sticky and writable by others, such as /tmp, only a link whose owner
  // is the user or the folder's owner; anywhere else every link. This is the rule that the
  // system's fs.protected_symlinks=1 gives, applied where the system has it off: there another
  // user may plant a link, but only its owner and the folder's owner may replace one. A link
  // that is not followed fails the open with ELOOP.
  kFollowTrusted,
};

struct [[nodiscard]] FileStatus {
  int error = 0;
  FileKind kind = FileKind::kOther;
  std::int64_t size = 0;
  unsigned permissions = 0;  // the permission bits, without the set-id and sticky bits
  FileIdentity identity;
  unsigned owner = 0;  // the user and the group that own the file
  unsigned group = 0;
  std::uint64_t links = 0;  // the names that the file has in its file system
};

// The status of the file that a name reaches, following links.
FileStatus StatusOf(std::string_view name);
// The status of the entry of a name itself: a symbolic link in its place is not followed.
FileStatus StatusOfEntry(std::string_view name);
// Whether an open under `links` follows the symbolic link `name`; false for a name that is no
// link.
bool FollowsLink(std::string_view name, LinkRule links);

// One system file handle for a name in the current directory. Each operation is one system
// call, straight from or into the caller's memory, with no buffering of its own. A call that
// a signal interrupted before it did anything is made again, once a termination signal noted
// meanwhile has been acted on (os/signals.h): a file that never takes the bytes, such as a
// named pipe that nobody reads, cannot keep the program from ending. The errors named below
// are those of POSIX; os/error_mapping.h tells them apart on every system.
class SystemFile {
 public:
  SystemFile() = default;
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  ~SystemFile();

  bool IsOpen() const { return handle_ != kNoHandle; }

  // Opens an existing file without truncating it, letting other programs read and write it
  // too. A directory is refused as access refused (EISDIR) in every mode, also for reading,
  // where the system itself would hand it out. The open never waits: a named pipe without a
  // reader fails with ENXIO, a file leased by another process with EWOULDBLOCK. A symbolic
  // link in place of the file is followed as `links` says.
  SystemResult Open(std::string_view name, OpenMode mode, LinkRule links = LinkRule::kFollowAny);
  // Creates a new empty file for writing, with the ordinary permissions (on POSIX 0666 less
  // the umask); a file of that name that exists already is not touched.
  SystemResult Create(std::string_view name);
  // Gives the handle back. The handle is gone afterwards even when the call fails.
  SystemResult Close();

  FileStatus Status() const;
  // What the file was, and how long, when it was opened.
  FileKind Kind() const { return kind_; }
  // What the handle may do, as it was opened.
  OpenMode Mode() const { return mode_; }
  FileIdentity Identity() const { return identity_; }
  std::int64_t LengthAtOpen() const { return lengthAtOpen_; }
  std::uint64_t LinksAtOpen() const { return linksAtOpen_; }
  SystemResult ReadAt(std::span<std::uint8_t> into, std::int64_t offset) const;
  SystemResult WriteAt(std::span<const std::uint8_t> from, std::int64_t offset);
  SystemResult Write(std::span<const std::uint8_t> from);
  SystemResult TruncateTo(std::int64_t length);

  // Whether another process holds a lock on any part of the file that a write of ours would
  // go against unseen. Where locks bind only those who ask for them (POSIX), it asks, and
  // takes no lock that outlasts the question; a file system that cannot answer holds no such
  // locks. Where the system refuses the write itself, as a lock violation (Windows), the
  // write reports the lock: nothing is asked, and the answer is no.
  bool LockedAgainstWriting() const;
  // Locks the whole file against other programs, however long it grows, until the handle is
  // closed, without waiting: a write lock, or a read lock for a handle that may only read.
  // Only a conflicting lock of another process fails it (EAGAIN); where the file system keeps
  // no locks, the file stays unlocked, which is no failure.
  SystemResult LockWhole();
  // Whether `name` reaches this file, under its own name, another name or through a link.
  bool SameFileAs(std::string_view name) const;

  // Waits until the file's data and size are on the disk. A file that stores nothing, such
  // as a device or a pipe, has nothing to wait for, which is no failure.
  SystemResult Sync();
  // The same for the file's data, with its size only when that changed.
  SystemResult SyncData();

 private:
  SystemResult Adopt(NativeHandle handle);
  // The same for a handle whose status the open has taken already.
  SystemResult Adopt(NativeHandle handle, const FileStatus& status);
  // Takes the handle of a file that the program has just made to read and write.
  void TakeNew(NativeHandle handle);

  // The copy of a file reaches the handles of both (os/file_copy.h).
  friend class FileCopy;

  NativeHandle handle_ = kNoHandle;
  // What the handle may do, which decides the kind of its lock.
  OpenMode mode_ = OpenMode::kReadOnly;
  FileKind kind_ = FileKind::kOther;
  FileIdentity identity_;
  std::int64_t lengthAtOpen_ = 0;
  std::uint64_t linksAtOpen_ = 0;
};

// Removes the name `name` from its folder; the file goes with its last name and handle.
SystemResult RemoveFile(std::string_view name);

// The error that a write which stopped short, with the file then `length` bytes long, stands
// for: the file size limit of the process when that is the length (EFBIG), a full disk
// otherwise.
int ShortWriteError(std::int64_t length);

// Makes `folder` the current folder; the value is 0, or the system's error number.
int EnterFolder(std::string_view folder);

}  // namespace fdbutil
