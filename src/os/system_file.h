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
  // Takes a lock of this handle's own over the whole file, however long it grows, without
  // waiting: a write lock, or a read lock for a handle that may only read. A conflicting
  // lock of another process fails it (EAGAIN). It lasts until the handle is closed.
  SystemResult LockWhole();

  // Creates a new empty file without a name in the folder, for reading and writing by its
  // owner alone; it vanishes with its handle unless GiveName gives it one. Not supported
  // (EOPNOTSUPP) where the file system or the system makes no such files, or could not name
  // one later.
  SystemResult CreateUnnamed(std::string_view folder);
  // Gives the file that CreateUnnamed made the name `name`; a name that exists already is
  // never replaced, the call fails as the name taken (EEXIST).
  SystemResult GiveName(std::string_view name);
  // Creates a new empty file for reading and writing by its owner alone, under a name that
  // is `prefix` and six characters that make it unique; `name` receives the name.
  SystemResult CreateUnique(std::string_view prefix, std::string& name);
  // Makes the whole file share the data of the source (a reflink), where the file system can.
  SystemResult CloneFrom(const SystemFile& source);
  // Copies up to `length` bytes of the source inside the system, from `offset` in both
  // files; the value is the number of bytes copied, 0 at the source's end.
  SystemResult CopyFrom(const SystemFile& source, std::int64_t offset, std::int64_t length);
  // The offset of the first byte of data at `from` or later, and of the first byte of a hole
  // there (the end of the file is one). They move the handle's own position, which no read or
  // write of this class uses.
  SystemResult FindData(std::int64_t from) const;
  SystemResult FindHole(std::int64_t from) const;
  SystemResult SetPermissions(unsigned permissions);
  // Gives the file to this user and group; only a privileged process may give it away.
  SystemResult SetOwner(unsigned owner, unsigned group);
  // Waits until the file's data and size are on the disk.
  SystemResult Sync();
  // Waits until the file's data are on the disk, with its size only when that changed.
  SystemResult SyncData();

 private:
  SystemResult Adopt(NativeHandle handle);
  // The same for a handle whose status the open has taken already.
  SystemResult Adopt(NativeHandle handle, const FileStatus& status);
  void TakeStatus();

  NativeHandle handle_ = kNoHandle;
  FileKind kind_ = FileKind::kOther;
  FileIdentity identity_;
  std::int64_t lengthAtOpen_ = 0;
  std::uint64_t linksAtOpen_ = 0;
#if defined(_WIN32)
  // Whether the handle may write: its lock is shared otherwise. The system cannot be asked.
  bool mayWrite_ = false;
#endif
};

// Gives the file `from` the further name `to`; a name that exists already is never replaced,
// the call fails as the name taken (EEXIST).
SystemResult LinkFile(std::string_view from, std::string_view to);
// Gives the file `from` the name `to` instead, for a file system without further names (FAT):
// a name that exists already is not replaced, the call fails as the name taken. Where the file
// system cannot refuse the replacement itself, the name is looked up first, and one taken
// in the moment between the look and the rename is replaced.
SystemResult MoveFileWithoutReplacing(std::string_view from, std::string_view to);
SystemResult RemoveFile(std::string_view name);
// The error that a write which stopped short, with the file then `length` bytes long, stands
// for: the file size limit of the process when that is the length (EFBIG), a full disk
// otherwise.
int ShortWriteError(std::int64_t length);

// Waits until the folder's entries, such as a name just given, are on the disk.
SystemResult SyncFolder(std::string_view name);

// Makes `folder` the current folder; the value is 0, or the system's error number.
int EnterFolder(std::string_view folder);

}  // namespace fdbutil
