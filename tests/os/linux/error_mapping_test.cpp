/*
 * Pins down how Linux errno values become the program's failure codes and decisions. The first
 * table drives FailureCodeFor, whose answer depends on the operation and, for some writes, on why
 * the file was opened read-only. The next two tables cover the yes-or-no questions: whether an
 * open error means a missing file or a refused mode, and whether a failed step may be left out.
 * The last test covers ReadOnlyCauseOf, which turns the refusal of an open into the cause that
 * FailureCodeFor takes later. Rows also supply their own test names, so they must stay
 * distinguishable by name.
 */
#include "os/error_mapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fdbutil {
namespace {

using Op = FileOperation;
using Cause = ReadOnlyCause;

// One row: the operation that failed, the errno it met and the code expected for the pair. The
// same errno can need several rows, because the operation changes the answer: ENOSPC is 67 when a
// file is created but 61 when a block is written, and EMFILE is 75 for the database but 67 for the
// note file.
struct MappingCase {
  Op operation;
  int error;
  int code;
  // Stands last with a default, so that rows where the cause plays no part can leave it out.
  Cause cause = Cause::kNone;
};

// Gives the first part of a generated test name. The switch has no default label, so a compiler
// that warns about unhandled enumerators can point out an operation added without a name here.
std::string OperationName(Op operation) {
  switch (operation) {
    case Op::kOpenDatabase:
      return "OpenDatabase";
    case Op::kCreateDatabase:
      return "CreateDatabase";
    case Op::kOpenNote:
      return "OpenNote";
    case Op::kCreateNote:
      return "CreateNote";
    case Op::kRead:
      return "Read";
    case Op::kWrite:
      return "Write";
    case Op::kClose:
      return "Close";
    case Op::kTruncate:
      return "Truncate";
    case Op::kPosition:
      return "Position";
    case Op::kLock:
      return "Lock";
    case Op::kSync:
      return "Sync";
    case Op::kCreateBackup:
      return "CreateBackup";
    case Op::kClone:
      return "Clone";
    case Op::kCopy:
      return "Copy";
  }
  // Reached for a value without a case. A question mark is not allowed in a GoogleTest name, so
  // such a row stops the test program at registration instead of running under a misleading name.
  return "?";
}

// Gives the suffix that keeps rows with equal operation and errno apart. A write with EBADF stands
// in the table three times, and without the suffix all three would be called Write_EBADF, which
// GoogleTest rejects as a duplicate.
std::string CauseName(Cause cause) {
  switch (cause) {
    case Cause::kNone:
      // Empty, so that a row without a cause is named by operation and errno alone, as in
      // Read_EIO.
      return "";
    case Cause::kAccessRefused:
      return "AfterRefusal";
    case Cause::kReadOnlyFileSystem:
      return "OnReadOnlyFileSystem";
  }
  return "?";
}

class FailureCodeForTest : public testing::TestWithParam<MappingCase> {};

TEST_P(FailureCodeForTest, MapsTheErrorOfTheOperationToItsCode) {
  const MappingCase& c = GetParam();
  // The cause matters for EBADF on a write, which is what Linux returns for a descriptor not open
  // for writing and which does not tell why. With kReadOnlyFileSystem the row expects 70, with
  // kAccessRefused or no cause 75. EIO with kReadOnlyFileSystem still expects 57, so the cause
  // must not hide a real device error.
  EXPECT_EQ(static_cast<int>(FailureCodeFor(c.operation, c.error, c.cause)), c.code);
}

// 57 Device I/O error, 61 Disk full, 63 Bad record number, 67 Too many files,
// 68 Device unavailable, 70 Permission denied, 71 Disk not ready, 72 Disk-media error,
// 75 Path/File access error, 76 Path not found.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureCodeForTest,
    testing::Values(
        // Opening the database: what is left after the fall-backs.
        MappingCase{Op::kOpenDatabase, EACCES, 75}, MappingCase{Op::kOpenDatabase, EPERM, 75},
        MappingCase{Op::kOpenDatabase, EROFS, 70}, MappingCase{Op::kOpenDatabase, EISDIR, 75},
        MappingCase{Op::kOpenDatabase, EMFILE, 75}, MappingCase{Op::kOpenDatabase, ENFILE, 75},
        MappingCase{Op::kOpenDatabase, ENOENT, 76}, MappingCase{Op::kOpenDatabase, ENOTDIR, 76},
        MappingCase{Op::kOpenDatabase, ETXTBSY, 70}, MappingCase{Op::kOpenDatabase, ELOOP, 75},
        MappingCase{Op::kOpenDatabase, ENOMEM, 75}, MappingCase{Op::kOpenDatabase, EIO, 57},
        MappingCase{Op::kOpenDatabase, ENXIO, 68}, MappingCase{Op::kOpenDatabase, ENODEV, 68},
        MappingCase{Op::kOpenDatabase, ENOMEDIUM, 71},
        MappingCase{Op::kOpenDatabase, EMEDIUMTYPE, 72},
        // Creating a missing database.
        MappingCase{Op::kCreateDatabase, ENOENT, 76}, MappingCase{Op::kCreateDatabase, ENOTDIR, 76},
        MappingCase{Op::kCreateDatabase, ENOSPC, 67}, MappingCase{Op::kCreateDatabase, EDQUOT, 67},
        MappingCase{Op::kCreateDatabase, EACCES, 75}, MappingCase{Op::kCreateDatabase, EROFS, 70},
        MappingCase{Op::kCreateDatabase, EEXIST, 75}, MappingCase{Op::kCreateDatabase, EMFILE, 75},
        MappingCase{Op::kCreateDatabase, ENFILE, 75}, MappingCase{Op::kCreateDatabase, EIO, 57},
        // Opening the note file: no fall-back, and no free handle is too many files.
        MappingCase{Op::kOpenNote, EACCES, 75}, MappingCase{Op::kOpenNote, EPERM, 75},
        MappingCase{Op::kOpenNote, EROFS, 70}, MappingCase{Op::kOpenNote, EISDIR, 75},
        MappingCase{Op::kOpenNote, ENOENT, 76}, MappingCase{Op::kOpenNote, ENOTDIR, 76},
        MappingCase{Op::kOpenNote, EMFILE, 67}, MappingCase{Op::kOpenNote, ENFILE, 67},
        MappingCase{Op::kOpenNote, ENOMEM, 67}, MappingCase{Op::kOpenNote, ETXTBSY, 70},
        MappingCase{Op::kOpenNote, ENXIO, 68}, MappingCase{Op::kOpenNote, ELOOP, 75},
        // Creating a missing note file.
        MappingCase{Op::kCreateNote, ENOENT, 76}, MappingCase{Op::kCreateNote, ENOTDIR, 76},
        MappingCase{Op::kCreateNote, ENOSPC, 67}, MappingCase{Op::kCreateNote, EDQUOT, 67},
        MappingCase{Op::kCreateNote, EACCES, 75}, MappingCase{Op::kCreateNote, EPERM, 75},
        MappingCase{Op::kCreateNote, EROFS, 70}, MappingCase{Op::kCreateNote, EEXIST, 75},
        MappingCase{Op::kCreateNote, EMFILE, 67}, MappingCase{Op::kCreateNote, ENFILE, 67},
        // Reading a block.
        MappingCase{Op::kRead, EIO, 57}, MappingCase{Op::kRead, EBADMSG, 57},
        MappingCase{Op::kRead, EUCLEAN, 57}, MappingCase{Op::kRead, ENXIO, 68},
        MappingCase{Op::kRead, ENODEV, 68}, MappingCase{Op::kRead, ENOMEDIUM, 71},
        MappingCase{Op::kRead, EMEDIUMTYPE, 72}, MappingCase{Op::kRead, EAGAIN, 70},
        MappingCase{Op::kRead, EINVAL, 63}, MappingCase{Op::kRead, EOVERFLOW, 63},
        MappingCase{Op::kRead, ESPIPE, 63}, MappingCase{Op::kRead, EBADF, 75},
        MappingCase{Op::kRead, EISDIR, 75}, MappingCase{Op::kRead, ENOMEM, 75},
        // Writing a block or the note buffer.
        MappingCase{Op::kWrite, ENOSPC, 61}, MappingCase{Op::kWrite, EDQUOT, 61},
        MappingCase{Op::kWrite, EFBIG, 61}, MappingCase{Op::kWrite, EIO, 57},
        MappingCase{Op::kWrite, ENXIO, 68}, MappingCase{Op::kWrite, ENODEV, 68},
        MappingCase{Op::kWrite, ENOMEDIUM, 71}, MappingCase{Op::kWrite, EROFS, 70},
        MappingCase{Op::kWrite, EAGAIN, 70}, MappingCase{Op::kWrite, EINVAL, 63},
        MappingCase{Op::kWrite, EOVERFLOW, 63}, MappingCase{Op::kWrite, ESPIPE, 63},
        MappingCase{Op::kWrite, EPERM, 75}, MappingCase{Op::kWrite, EBADF, 75},
        MappingCase{Op::kWrite, EBADF, 75, Cause::kAccessRefused},
        MappingCase{Op::kWrite, EBADF, 70, Cause::kReadOnlyFileSystem},
        MappingCase{Op::kWrite, EIO, 57, Cause::kReadOnlyFileSystem},
        // Closing a file.
        MappingCase{Op::kClose, EIO, 57}, MappingCase{Op::kClose, ENOSPC, 61},
        MappingCase{Op::kClose, EDQUOT, 61}, MappingCase{Op::kClose, EBADF, 75},
        // Cutting the note file to length zero.
        MappingCase{Op::kTruncate, EIO, 57}, MappingCase{Op::kTruncate, EROFS, 70},
        MappingCase{Op::kTruncate, ETXTBSY, 70}, MappingCase{Op::kTruncate, EPERM, 75},
        MappingCase{Op::kTruncate, EINVAL, 75},
        // Finding the length: always a bad record number.
        MappingCase{Op::kPosition, EOVERFLOW, 63}, MappingCase{Op::kPosition, EBADF, 63},
        MappingCase{Op::kPosition, EIO, 63},
        // Locking the database: held by another program.
        MappingCase{Op::kLock, EAGAIN, 70}, MappingCase{Op::kLock, EACCES, 70},
        // Storing the database on the disk at the end of a pass: as a failed write. A file
        // system that an error made read-only has lost the data.
        MappingCase{Op::kSync, EIO, 57}, MappingCase{Op::kSync, ENOSPC, 61},
        MappingCase{Op::kSync, EDQUOT, 61}, MappingCase{Op::kSync, EROFS, 70},
        MappingCase{Op::kSync, EBADF, 75},
        // Making the backup: its file and its name, then the copy of the data.
        MappingCase{Op::kCreateBackup, ENOSPC, 67}, MappingCase{Op::kCreateBackup, EACCES, 75},
        MappingCase{Op::kCreateBackup, EROFS, 70}, MappingCase{Op::kCreateBackup, EISDIR, 75},
        MappingCase{Op::kCreateBackup, ENOENT, 76}, MappingCase{Op::kCreateBackup, EIO, 57},
        MappingCase{Op::kClone, EIO, 57}, MappingCase{Op::kClone, ENOSPC, 61},
        MappingCase{Op::kClone, EDQUOT, 61}, MappingCase{Op::kClone, ENOMEM, 75},
        MappingCase{Op::kCopy, ENOSPC, 61}, MappingCase{Op::kCopy, EDQUOT, 61},
        MappingCase{Op::kCopy, EFBIG, 61}, MappingCase{Op::kCopy, EBADF, 75},
        MappingCase{Op::kCopy, EINVAL, 75}, MappingCase{Op::kCopy, EIO, 57}),
    [](const testing::TestParamInfo<MappingCase>& info) {
      // A glibc extension that gives the symbol itself, such as EACCES; the text of strerror has
      // spaces, which test names cannot hold. It returns null for an unknown number, so rows need
      // an errno that glibc knows.
      const char* name = strerrorname_np(info.param.error);
      // For example, Write_EBADFOnReadOnlyFileSystem.
      return OperationName(info.param.operation) + "_" + name + CauseName(info.param.cause);
    });

// Expected answers of both predicates for one errno. No row sets both flags, and rows with
// neither, such as EMFILE, stand for errors that are no missing file and no refusal.
struct PredicateCase {
  int error;
  bool missing;
  bool refused;
};

class OpenPredicateTest : public testing::TestWithParam<PredicateCase> {};

// The predicates see the errno without the operation. ENOENT counts as missing but ENOTDIR does
// not, although both give code 76 when the database is opened: a path that runs through a plain
// file is not a file that is merely absent.
TEST_P(OpenPredicateTest, TellsMissingFromRefused) {
  EXPECT_EQ(NamesMissingFile(GetParam().error), GetParam().missing);
  EXPECT_EQ(RefusesAccess(GetParam().error), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenPredicateTest,
    testing::Values(PredicateCase{ENOENT, true, false}, PredicateCase{ENOTDIR, false, false},
                    PredicateCase{EACCES, false, true}, PredicateCase{EPERM, false, true},
                    PredicateCase{EROFS, false, true}, PredicateCase{EISDIR, false, true},
                    PredicateCase{ETXTBSY, false, false}, PredicateCase{EMFILE, false, false},
                    PredicateCase{EIO, false, false}),
    [](const testing::TestParamInfo<PredicateCase>& info) {
      // The name is the errno alone, so an errno can have one row in this table.
      return std::string(strerrorname_np(info.param.error));
    });

// One row for NotSupportedHere; cannotBeDone is true where the step is to be left out or done
// another way, and false where the error counts as a failure.
struct StepCase {
  Op operation;
  int error;
  bool cannotBeDone;
};

class NotSupportedHereTest : public testing::TestWithParam<StepCase> {};

// Only another program's lock, a sync that lost the data and a clone or a copy that began and
// could not finish fail; the rest leaves the step out (or, for a clone or a copy, takes
// another way).
TEST_P(NotSupportedHereTest, TellsAStepLeftOutFromAFailure) {
  // The operation decides as much as the errno: EINVAL is true for a lock, a sync, a clone and a
  // backup's creation, but false for a write. EXDEV is true for a clone and a copy, while ENOSPC
  // is false in each of its rows.
  EXPECT_EQ(NotSupportedHere(GetParam().operation, GetParam().error), GetParam().cannotBeDone);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotSupportedHereTest,
    testing::Values(
        StepCase{Op::kLock, EAGAIN, false}, StepCase{Op::kLock, EACCES, false},
        StepCase{Op::kLock, ENOLCK, true}, StepCase{Op::kLock, EINVAL, true},
        StepCase{Op::kLock, EBADF, true}, StepCase{Op::kSync, EINVAL, true},
        StepCase{Op::kSync, EROFS, false}, StepCase{Op::kSync, EIO, false},
        StepCase{Op::kSync, ENOSPC, false}, StepCase{Op::kWrite, EINVAL, false},
        StepCase{Op::kClone, EOPNOTSUPP, true}, StepCase{Op::kClone, EXDEV, true},
        StepCase{Op::kClone, EINVAL, true}, StepCase{Op::kClone, ENOTTY, true},
        StepCase{Op::kClone, EBADF, true}, StepCase{Op::kClone, EIO, false},
        StepCase{Op::kClone, ENOSPC, false}, StepCase{Op::kClone, EDQUOT, false},
        StepCase{Op::kClone, ENOMEM, false}, StepCase{Op::kClone, EFBIG, false},
        StepCase{Op::kCopy, EXDEV, true}, StepCase{Op::kCopy, ENOSYS, true},
        StepCase{Op::kCopy, EOPNOTSUPP, true}, StepCase{Op::kCopy, EIO, false},
        StepCase{Op::kCopy, ENOSPC, false}, StepCase{Op::kCreateBackup, EOPNOTSUPP, true},
        StepCase{Op::kCreateBackup, EISDIR, true}, StepCase{Op::kCreateBackup, EINVAL, true},
        StepCase{Op::kCreateBackup, EACCES, false}, StepCase{Op::kCreateBackup, ENOSPC, false}),
    [](const testing::TestParamInfo<StepCase>& info) {
      // Operation and errno together name the row, as in Lock_ENOLCK, so a pair can stand here
      // once.
      return OperationName(info.param.operation) + "_" + strerrorname_np(info.param.error);
    });

// The four errors are the ones that the predicate table above counts as refusals. EROFS must stay
// apart from the others because a later write that fails with EBADF then gives 70 instead of 75.
TEST(ReadOnlyCauseOf, RemembersAReadOnlyFileSystemApartFromOtherRefusals) {
  EXPECT_EQ(ReadOnlyCauseOf(EROFS), Cause::kReadOnlyFileSystem);
  EXPECT_EQ(ReadOnlyCauseOf(EACCES), Cause::kAccessRefused);
  EXPECT_EQ(ReadOnlyCauseOf(EPERM), Cause::kAccessRefused);
  // A directory under the name counts as an ordinary refusal, not as a read-only file system.
  EXPECT_EQ(ReadOnlyCauseOf(EISDIR), Cause::kAccessRefused);
}

}  // namespace
}  // namespace fdbutil
