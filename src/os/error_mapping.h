#pragma once
// The one mapping from a system call's error number to the failure code that the program
// reports. The error numbers are the system's own, errno on POSIX and GetLastError on Windows;
// each system sorts them into kinds in its one table (os/error_kinds.h), one policy gives the
// code of each kind (os/error_mapping.cpp), and every question about an error is asked here,
// but those that one system's file layer alone asks, which its folder declares.

#include <string_view>

#include "failure/failure_code.h"
#include "failure/report.h"

namespace fdbutil {

// The kinds of file operation whose failures the program reports, each with its own table.
enum class FileOperation {
  kOpenDatabase,
  kCreateDatabase,
  kOpenNote,
  kCreateNote,
  kRead,
  kWrite,
  kClose,
  kTruncate,
  kPosition,
  // Locking the whole database against other programs, and storing it on the disk at the end.
  kLock,
  kSync,
  // Making the backup of the database: its new file and its name, the clone of the data where
  // the file system shares data between files, and the copy of the data.
  kCreateBackup,
  kClone,
  kCopy,
};

// Why the database is open for reading only. A write through such a handle fails as the
// refusal that led there would have failed it: a read-only file system is a write-protected
// medium, a file the user may only read is refused access.
enum class ReadOnlyCause { kNone, kAccessRefused, kReadOnlyFileSystem };

// The open failed because the file is not there, so it may be created.
bool NamesMissingFile(int error);

// A new name could not be given because a file has it already.
bool NameTaken(int error);

// The open stopped at a symbolic link in place of the file: one that its rule does not follow,
// or one of a loop of links.
bool StoppedAtLink(int error);

// The open was refused for the mode asked, so a weaker mode may be tried. A directory in
// place of the file counts as refused too.
bool RefusesAccess(int error);

// The step cannot be taken on this file at all, which is no failure: a file system that keeps
// no locks, a device or pipe that stores nothing to sync, a clone or a copy that the system
// cannot make between the two files, or a copy's new file without a name where the file
// system makes none. Only a lock held by another program, a sync that could not store the
// data, and a clone or a copy that the system began and could not finish, such as one that
// met a device error or a full disk, fail. Asked by each system's file layer, which leaves
// such a step out or takes another way to the same end.
bool NotSupportedHere(FileOperation operation, int error);

// The cause to remember when a refusal for writing leaves the database open for reading only.
ReadOnlyCause ReadOnlyCauseOf(int refusal);

// The handle was not opened for this: a write through a handle that may only read, or a
// read through one that may only write.
bool WrongHandleMode(int error);

// The error number of memory that ran out, for the reason beside its report.
int OutOfMemoryError();

// The error number of a folder opened in place of a file, which counts as access refused.
int FolderRefusedError();

// The error number that the latest failing system call of this thread left.
int LastSystemError();

// The system's description of an error, for the messages about the command line, which are
// no failure reports and carry no failure code, and for the reason beside a failure report.
std::string_view ErrorText(int error);

// The failure code for a system call of this kind that failed with this error number. Every
// error number maps to a code of the failure table; none is ever shown as such.
FailureCode FailureCodeFor(FileOperation operation, int error,
                           ReadOnlyCause cause = ReadOnlyCause::kNone);

// A file operation as it failed: the operation, the name of the file that the report names,
// and the system's error number; no failure while the error is 0.
struct [[nodiscard]] FileFailure {
  FileOperation operation = FileOperation::kOpenDatabase;
  std::string_view file;
  int error = 0;

  bool Failed() const { return error != 0; }
};

// Reports the failure with the code that FailureCodeFor gives for its operation and error,
// naming the file, with the system's reason beside the report; never returns.
[[noreturn]] void RaiseFailure(const FileFailure& failure, CodeLocation where);

}  // namespace fdbutil
