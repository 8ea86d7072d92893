#pragma once
// The copy of an open file, made beside it as a file without a name and named only once it is
// whole and on the disk, in each system's best way.

#include <cstdint>
#include <string>
#include <string_view>

#include "os/error_mapping.h"
#include "os/system_file.h"
#include "run/open_files.h"

namespace fdbutil {

// The copy of an open file in the current folder, such as the backup of the database. It is
// made without a name, filled with the source's bytes and put on the disk, and only then
// given its name, which never replaces a file that has it: nothing half-made is ever seen
// under a name. Where the system makes no files without a name it is made under a temporary
// name, which Close and Release remove. From the moment its file exists until Close it stands
// in the run's list of open files, so that every end of the run, a failure's or a signal's,
// gives it up as Release does. Between two pieces of the copy (a piece is 8 MiB that
// the system copies itself, or 64 KiB through memory) a termination noted meanwhile is acted
// on (os/signals.h), so that a large file cannot hold up the end of the program. Each failure
// comes back as the operation, the name of the copy as it is reported, and the system's
// error.
class FileCopy final : public OpenFile {
 public:
  FileCopy() = default;
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;
  ~FileCopy() { Release(); }

  // Makes the copy of `source`, whose status is `status`, reported as `name` until it has
  // one, and the start of its temporary name where it needs one: a new file, readable and
  // writable by its owner alone where the system keeps permissions, which then gets the
  // source's owner and permissions (where the copy cannot be given away it stays its maker's),
  // and is on the disk when this
  // returns. The data are shared with the source where the file system can clone files, and the
  // holes of a sparse source stay holes where the system can tell them from data. Fails as
  // kCreateBackup for the new file, kClone for a clone that the file system began and could
  // not finish, kCopy for the copy of the bytes and kSync for putting them on the disk.
  FileFailure Make(const SystemFile& source, const FileStatus& status, std::string_view name);
  // Gives the copy the name `name`, never replacing a file that has it, and puts the name on
  // the disk. The name taken fails as NameTaken says, any other failure to give it as
  // kCreateBackup, and one to put it on the disk as kSync.
  FileFailure Name(std::string_view name);
  // Closes the copy, which keeps only its name: its temporary name goes, and it leaves the
  // list of open files. Fails as kClose.
  FileFailure Close();
  // Gives the copy up, as it is, without a failure: a copy without a name vanishes, and a
  // temporary name is removed.
  void Release();

  void ReleaseAtEnd() override { Release(); }
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  // The new file, without a name or under a temporary one.
  FileFailure Create();
  // Its bytes, and what else of the source's the system keeps (its owner, its permissions).
  FileFailure Fill(const SystemFile& source, const FileStatus& status);
  // Copies the bytes from `from` up to `to` in the system's best way, or else through memory
  // (CopyThroughMemory); the value is the end of what was copied, before `to` when the source
  // ended sooner.
  SystemResult CopyStretch(const SystemFile& source, std::int64_t from, std::int64_t to);
  // The same through memory, in pieces of 64 KiB with a safe point before each.
  SystemResult CopyThroughMemory(const SystemFile& source, std::int64_t from, std::int64_t to);
  void DropTemporaryName();
  FileFailure Failure(FileOperation operation, int error) const {
    return {operation, name_, error};
  }

  SystemFile file_;
  std::string name_;           // the name the copy is reported under
  std::string temporaryName_;  // empty for a copy without a name, or once it is gone
};

}  // namespace fdbutil
