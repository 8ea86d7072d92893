#include "os/error_mapping.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "os/windows/interrupted_call.h"

namespace fdbutil {
namespace {

using Op = FileOperation;
using Cause = ReadOnlyCause;

struct MappingCase {
  Op operation;
  DWORD error;
  int code;
  Cause cause = Cause::kNone;
};

class WindowsFailureCodeTest : public testing::TestWithParam<MappingCase> {};

TEST_P(WindowsFailureCodeTest, MapsTheErrorOfTheOperationToItsCode) {
  const MappingCase& c = GetParam();
  EXPECT_EQ(static_cast<int>(FailureCodeFor(c.operation, static_cast<int>(c.error), c.cause)),
            c.code);
}

// 57 Device I/O error, 61 Disk full, 63 Bad record number, 67 Too many files,
// 68 Device unavailable, 70 Permission denied, 71 Disk not ready, 72 Disk-media error,
// 75 Path/File access error, 76 Path not found.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsFailureCodeTest,
    testing::Values(
        // The numbers that the failure table shares, in every operation that meets them.
        MappingCase{Op::kOpenDatabase, ERROR_SHARING_VIOLATION, 70},
        MappingCase{Op::kOpenNote, ERROR_SHARING_VIOLATION, 70},
        MappingCase{Op::kWrite, ERROR_LOCK_VIOLATION, 70},
        MappingCase{Op::kRead, ERROR_LOCK_VIOLATION, 70},
        MappingCase{Op::kLock, ERROR_LOCK_VIOLATION, 70},
        MappingCase{Op::kOpenDatabase, ERROR_WRITE_PROTECT, 70},
        MappingCase{Op::kWrite, ERROR_WRITE_PROTECT, 70},
        MappingCase{Op::kRead, ERROR_NOT_READY, 71},
        MappingCase{Op::kOpenNote, ERROR_NOT_READY, 71},
        MappingCase{Op::kWrite, ERROR_DISK_FULL, 61},
        MappingCase{Op::kWrite, ERROR_HANDLE_DISK_FULL, 61},
        MappingCase{Op::kSync, ERROR_DISK_FULL, 61}, MappingCase{Op::kCopy, ERROR_DISK_FULL, 61},
        MappingCase{Op::kClose, ERROR_HANDLE_DISK_FULL, 61},
        MappingCase{Op::kOpenDatabase, ERROR_FILE_NOT_FOUND, 76},
        MappingCase{Op::kOpenDatabase, ERROR_PATH_NOT_FOUND, 76},
        MappingCase{Op::kCreateNote, ERROR_PATH_NOT_FOUND, 76},
        MappingCase{Op::kOpenDatabase, ERROR_ACCESS_DENIED, 75},
        MappingCase{Op::kOpenNote, ERROR_ACCESS_DENIED, 75},
        MappingCase{Op::kCreateDatabase, ERROR_ACCESS_DENIED, 75},
        // A full disk for a new entry is too many files, as elsewhere.
        MappingCase{Op::kCreateDatabase, ERROR_DISK_FULL, 67},
        MappingCase{Op::kCreateNote, ERROR_HANDLE_DISK_FULL, 67},
        MappingCase{Op::kCreateNote, ERROR_FILE_EXISTS, 75},
        MappingCase{Op::kOpenNote, ERROR_TOO_MANY_OPEN_FILES, 67},
        MappingCase{Op::kOpenNote, ERROR_CANT_RESOLVE_FILENAME, 75},
        // Device errors fail every operation the same way, except finding the length.
        MappingCase{Op::kRead, ERROR_CRC, 57}, MappingCase{Op::kWrite, ERROR_WRITE_FAULT, 57},
        MappingCase{Op::kRead, ERROR_READ_FAULT, 57}, MappingCase{Op::kSync, ERROR_IO_DEVICE, 57},
        MappingCase{Op::kOpenDatabase, ERROR_GEN_FAILURE, 57},
        MappingCase{Op::kRead, ERROR_DEV_NOT_EXIST, 68},
        MappingCase{Op::kWrite, ERROR_UNRECOGNIZED_MEDIA, 72},
        MappingCase{Op::kPosition, ERROR_CRC, 63},
        MappingCase{Op::kPosition, ERROR_ACCESS_DENIED, 63},
        // A position out of reach.
        MappingCase{Op::kRead, ERROR_INVALID_PARAMETER, 63},
        MappingCase{Op::kWrite, ERROR_NEGATIVE_SEEK, 63},
        // A write through the handle that may only read, after the refusal that led there.
        MappingCase{Op::kWrite, ERROR_ACCESS_DENIED, 75, Cause::kAccessRefused},
        MappingCase{Op::kWrite, ERROR_ACCESS_DENIED, 70, Cause::kReadOnlyFileSystem},
        MappingCase{Op::kTruncate, ERROR_ACCESS_DENIED, 75},
        MappingCase{Op::kCreateBackup, ERROR_ALREADY_EXISTS, 75}),
    [](const testing::TestParamInfo<MappingCase>& info) {
      return "Operation" + std::to_string(static_cast<int>(info.param.operation)) + "Error" +
             std::to_string(info.param.error) + "Cause" +
             std::to_string(static_cast<int>(info.param.cause));
    });

struct PredicateCase {
  DWORD error;
  bool missing;
  bool refused;
  bool taken;
};

class WindowsPredicateTest : public testing::TestWithParam<PredicateCase> {};

// A write-protected disk refuses the mode, so that the file is still opened for reading.
TEST_P(WindowsPredicateTest, TellsMissingRefusedAndTakenApart) {
  const int error = static_cast<int>(GetParam().error);
  EXPECT_EQ(NamesMissingFile(error), GetParam().missing);
  EXPECT_EQ(RefusesAccess(error), GetParam().refused);
  EXPECT_EQ(NameTaken(error), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsPredicateTest,
                         testing::Values(PredicateCase{ERROR_FILE_NOT_FOUND, true, false, false},
                                         PredicateCase{ERROR_PATH_NOT_FOUND, false, false, false},
                                         PredicateCase{ERROR_ACCESS_DENIED, false, true, false},
                                         PredicateCase{ERROR_WRITE_PROTECT, false, true, false},
                                         PredicateCase{ERROR_SHARING_VIOLATION, false, false,
                                                       false},
                                         PredicateCase{ERROR_FILE_EXISTS, false, false, true},
                                         PredicateCase{ERROR_ALREADY_EXISTS, false, false, true}),
                         [](const testing::TestParamInfo<PredicateCase>& info) {
                           return "Error" + std::to_string(info.param.error);
                         });

TEST(WindowsErrorMappingTest, OnlyAnotherProgramsLockFailsTheLock) {
  EXPECT_FALSE(NotSupportedHere(FileOperation::kLock, ERROR_LOCK_VIOLATION));
  EXPECT_FALSE(NotSupportedHere(FileOperation::kLock, ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(NotSupportedHere(FileOperation::kLock, ERROR_INVALID_FUNCTION));
  EXPECT_TRUE(NotSupportedHere(FileOperation::kSync, ERROR_INVALID_FUNCTION));
  EXPECT_FALSE(NotSupportedHere(FileOperation::kSync, ERROR_DISK_FULL));
  EXPECT_EQ(ReadOnlyCauseOf(ERROR_WRITE_PROTECT), ReadOnlyCause::kReadOnlyFileSystem);
  EXPECT_EQ(ReadOnlyCauseOf(ERROR_ACCESS_DENIED), ReadOnlyCause::kAccessRefused);
}

// The end of the run cancels the main thread's call that waits, a console write included:
// that is an interruption, as EINTR is on POSIX, not a failure of the output.
TEST(WindowsErrorMappingTest, OnlyTheCancellationIsAnInterruption) {
  EXPECT_TRUE(InterruptedCall(ERROR_OPERATION_ABORTED));
  for (const DWORD error : {ERROR_INVALID_HANDLE, ERROR_BROKEN_PIPE, ERROR_NO_DATA, ERROR_DISK_FULL,
                            ERROR_ACCESS_DENIED}) {
    EXPECT_FALSE(InterruptedCall(static_cast<int>(error))) << error;
  }
}

// The reason beside a report reads as the POSIX texts do: one line without a full stop.
TEST(WindowsErrorMappingTest, ErrorTextIsTheSystemsSentenceWithoutItsEnd) {
  for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
    const std::string text(ErrorText(static_cast<int>(error)));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
  }
  SetLastError(ERROR_LOCK_VIOLATION);
  EXPECT_EQ(LastSystemError(), ERROR_LOCK_VIOLATION);
}

}  // namespace
}  // namespace fdbutil
