/*
 * Runs SystemFile and the status functions for names against real files on Windows, with the Win32
 * API playing the other program. The fixture gives its tests a fresh data.bin of ten digits in a
 * temporary directory, and relative names rely on that directory being the current folder. Tests
 * open, read, write, lock or cut through SystemFile, then close it and compare the bytes on disk.
 * Failures are judged by predicates and by the FailureCode that the error maps to, so the raw
 * Windows numbers stay out of the expectations.
 */
#include "os/system_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "os/error_mapping.h"
#include "os/folder_names.h"
#include "support/file_bytes.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

// Views the text without copying it, so the span must not outlive the text. The length comes from
// the view: zero bytes inside count, the literal's terminator does not, and "ab" gives two bytes.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Another program's handle on a file, with the sharing that it allows.
class Companion {
 public:
  // OPEN_EXISTING creates nothing, and a refused open is kept as INVALID_HANDLE_VALUE rather than
  // reported here, so a test can expect the refusal through Opened().
  Companion(const wchar_t* name, DWORD access, DWORD share)
      : handle_(CreateFileW(name, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  // The object owns its handle; a copy would close the same handle twice.
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;
  ~Companion() {
    if (Opened()) CloseHandle(handle_);
  }

  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  // A lock over the whole file, however long it grows.
  bool LockWhole(bool exclusive) {
    // The zeroed structure starts the range at byte 0, and the two MAXDWORD halves make its length
    // 2^64 - 1. Without LOCKFILE_FAIL_IMMEDIATELY a conflicting lock would wait, and the test
    // would hang instead of failing.
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(handle_, flags, 0, MAXDWORD, MAXDWORD, &whole) != 0;
  }

 private:
  HANDLE handle_;
};

class SystemFileTest : public testing::Test {
 protected:
  // Runs after directory_ has been constructed, so the file lands in the temporary directory.
  void SetUp() override { WriteBytes("data.bin", "0123456789"); }

  TemporaryDirectory directory_;
};

// An open mode and the operations expected to succeed under it.
struct ModeCase {
  OpenMode mode;
  bool reads;
  bool writes;
};

class OpenModeTest : public SystemFileTest, public testing::WithParamInterface<ModeCase> {};

// A handle refuses what its mode does not allow with the error that marks the wrong mode.
TEST_P(OpenModeTest, ReadsAndWritesWhatTheModeAllows) {
  SystemFile file;
  ASSERT_FALSE(file.Open("data.bin", GetParam().mode).Failed());
  EXPECT_EQ(file.Kind(), FileKind::kRegular);
  EXPECT_EQ(file.LengthAtOpen(), 10);
  std::array<std::uint8_t, 4> into{};
  // Four bytes from offset 2 of "0123456789" are "2345". A refused read must not end the test,
  // since the write is checked on the same handle.
  const SystemResult read = file.ReadAt(into, 2);
  EXPECT_EQ(read.Failed(), !GetParam().reads);
  if (GetParam().reads) {
    EXPECT_EQ(std::string(into.begin(), into.end()), "2345");
  } else {
    EXPECT_TRUE(WrongHandleMode(read.error));
  }
  const SystemResult written = file.WriteAt(Bytes("ab"), 0);
  EXPECT_EQ(written.Failed(), !GetParam().writes);
  if (!GetParam().writes) {
    EXPECT_TRUE(WrongHandleMode(written.error));
  }
  EXPECT_FALSE(file.Close().Failed());
  // Two bytes written at offset 0 replace "01" and keep the length at ten. A refused write must
  // leave the file as SetUp made it.
  EXPECT_EQ(ReadBytes("data.bin"), GetParam().writes ? "ab23456789" : "0123456789");
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenModeTest,
                         testing::Values(ModeCase{OpenMode::kReadWrite, true, true},
                                         ModeCase{OpenMode::kWriteOnly, false, true},
                                         ModeCase{OpenMode::kReadOnly, true, false}));

TEST_F(SystemFileTest, OpenTellsAMissingFileFromAMissingFolderAndRefusesAFolder) {
  // One object serves all the opens here, so a failed open must leave it fit for the next.
  SystemFile file;
  const SystemResult missing = file.Open("absent.bin", OpenMode::kReadWrite);
  EXPECT_TRUE(NamesMissingFile(missing.error));
  const SystemResult noFolder = file.Open("absent/data.bin", OpenMode::kReadWrite);
  // Only a missing last component counts as a missing file; a missing folder on the way has its
  // own failure code.
  EXPECT_FALSE(NamesMissingFile(noFolder.error));
  EXPECT_EQ(FailureCodeFor(FileOperation::kOpenDatabase, noFolder.error),
            FailureCode::kPathNotFound);
  ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
  for (const OpenMode mode : {OpenMode::kReadWrite, OpenMode::kWriteOnly, OpenMode::kReadOnly}) {
    const SystemResult folder = file.Open("folder", mode);
    EXPECT_TRUE(RefusesAccess(folder.error)) << folder.error;
    EXPECT_FALSE(file.IsOpen());
  }
}

// A companion that denies sharing keeps the open out, and one that we share with may not
// deny us afterwards: a sharing violation, "Permission denied".
TEST_F(SystemFileTest, ASharingConflictWithAnotherHandleFailsThePermissionDeniedWay) {
  {
    // Sharing nothing makes the next open conflict even though it only reads. The inner block
    // closes this handle before the second half, whose open would otherwise fail too.
    Companion exclusive(L"data.bin", GENERIC_READ, 0);
    ASSERT_TRUE(exclusive.Opened());
    SystemFile file;
    const SystemResult opened = file.Open("data.bin", OpenMode::kReadOnly);
    ASSERT_TRUE(opened.Failed());
    // The sharing violation is not the error that RefusesAccess recognises, yet both expectations
    // hold together because the mapping gives it kPermissionDenied as well.
    EXPECT_FALSE(RefusesAccess(opened.error));
    EXPECT_EQ(FailureCodeFor(FileOperation::kOpenDatabase, opened.error),
              FailureCode::kPermissionDenied);
  }
  SystemFile file;
  ASSERT_FALSE(file.Open("data.bin", OpenMode::kReadWrite).Failed());
  // Refused because the open SystemFile already has write access, which this handle does not agree
  // to share. The next companion shares both ways and gets in, which shows that SystemFile shares
  // reading and writing itself.
  Companion denyingWrites(L"data.bin", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(denyingWrites.Opened());
  Companion sharing(L"data.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_TRUE(sharing.Opened());
}

TEST_F(SystemFileTest, ALockOfAnotherHandleFailsTheLockThePermissionDeniedWay) {
  // Shares both ways so that the open below succeeds and the conflict arises at the lock alone.
  Companion other(L"data.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(other.LockWhole(true));
  SystemFile file;
  ASSERT_FALSE(file.Open("data.bin", OpenMode::kReadWrite).Failed());
  const SystemResult locked = file.LockWhole();
  ASSERT_TRUE(locked.Failed());
  // A conflict must stay distinct from a file system that cannot lock.
  EXPECT_FALSE(NotSupportedHere(FileOperation::kLock, locked.error));
  EXPECT_EQ(FailureCodeFor(FileOperation::kLock, locked.error), FailureCode::kPermissionDenied);
}

// Handles that may only read share their lock, which keeps a writer's out until they close.
TEST_F(SystemFileTest, LocksOfReadersAreShared) {
  SystemFile first;
  SystemFile second;
  ASSERT_FALSE(first.Open("data.bin", OpenMode::kReadOnly).Failed());
  ASSERT_FALSE(second.Open("data.bin", OpenMode::kReadOnly).Failed());
  EXPECT_FALSE(first.LockWhole().Failed());
  EXPECT_FALSE(second.LockWhole().Failed());
  SystemFile writer;
  ASSERT_FALSE(writer.Open("data.bin", OpenMode::kReadWrite).Failed());
  EXPECT_TRUE(writer.LockWhole().Failed());
  // Closing a handle gives up its lock. Both must go before the writer, whose handle stayed open
  // after its failed attempt, can get the exclusive one.
  static_cast<void>(first.Close());
  static_cast<void>(second.Close());
  EXPECT_FALSE(writer.LockWhole().Failed());
}

struct ReadCase {
  std::int64_t offset;
  std::string expected;
};

class PositionedReadTest : public SystemFileTest, public testing::WithParamInterface<ReadCase> {};

// A read at or after the end is no failure: it gives no bytes.
TEST_P(PositionedReadTest, ReadsFromItsOffsetUpToTheEnd) {
  SystemFile file;
  ASSERT_FALSE(file.Open("data.bin", OpenMode::kReadOnly).Failed());
  std::array<std::uint8_t, 4> into{};
  const SystemResult read = file.ReadAt(into, GetParam().offset);
  ASSERT_FALSE(read.Failed()) << read.error;
  // Compares just the bytes that the result counts: at offset 7 three arrive, "789", and the
  // fourth element is still zero.
  EXPECT_EQ(std::string(into.begin(), into.begin() + read.value), GetParam().expected);
}

// The last offset, 5 * 2^32, has zero in its low 32 bits. If the high half were dropped, the read
// would start at 0 and give "0123" instead of nothing.
INSTANTIATE_TEST_SUITE_P(Offsets, PositionedReadTest,
                         testing::Values(ReadCase{0, "0123"}, ReadCase{7, "789"}, ReadCase{10, ""},
                                         ReadCase{11, ""}, ReadCase{std::int64_t{5} << 32, ""}));

TEST_F(SystemFileTest, WritesAtAnOffsetLeaveTheRestAndGrowTheFile) {
  SystemFile file;
  ASSERT_FALSE(file.Open("data.bin", OpenMode::kReadWrite).Failed());
  EXPECT_EQ(file.WriteAt(Bytes("xy"), 4).value, 2);
  // Starts two bytes past the end at 10, so bytes 10 and 11 become a gap of zeros and the size is
  // 12 + 3 = 15. The expected string needs its explicit length, or it would stop at the first
  // zero.
  EXPECT_EQ(file.WriteAt(Bytes("end"), 12).value, 3);
  EXPECT_EQ(file.Status().size, 15);
  ASSERT_FALSE(file.Close().Failed());
  EXPECT_EQ(ReadBytes("data.bin"), std::string("0123xy6789\0\0end", 15));
}

// The note: its line goes over the old bytes, the file is cut to it, and a further line
// follows it.
TEST_F(SystemFileTest, TruncationCutsAtTheLengthAndKeepsThePositionOfTheWrites) {
  // Forty old bytes are longer than the line of 19, so the cut is visible. The write after it must
  // land at 19; from position 0, "more" would overwrite "foun".
  WriteBytes("note", std::string(40, 'x'));
  SystemFile note;
  ASSERT_FALSE(note.Open("note", OpenMode::kWriteOnly).Failed());
  EXPECT_EQ(note.Write(Bytes("found an e at end\r\n")).value, 19);
  ASSERT_FALSE(note.TruncateTo(19).Failed());
  EXPECT_EQ(note.Status().size, 19);
  EXPECT_EQ(note.Write(Bytes("more")).value, 4);
  ASSERT_FALSE(note.Close().Failed());
  EXPECT_EQ(ReadBytes("note"), "found an e at end\r\nmore");
}

TEST_F(SystemFileTest, IdentityIsTheSameForEveryHandleAndNameOfAFile) {
  // Has the same contents as data.bin, so only a true file identity can tell the two apart.
  WriteBytes("other.bin", "0123456789");
  SystemFile first;
  SystemFile second;
  ASSERT_FALSE(first.Open("data.bin", OpenMode::kReadWrite).Failed());
  ASSERT_FALSE(second.Open("DATA.BIN", OpenMode::kReadOnly).Failed());
  EXPECT_EQ(first.Identity(), second.Identity());
  EXPECT_EQ(StatusOf("data.bin").identity, first.Identity());
  EXPECT_NE(StatusOf("other.bin").identity, first.Identity());
  EXPECT_EQ(first.LinksAtOpen(), 1U);
  EXPECT_EQ(StatusOf(".").kind, FileKind::kDirectory);
  EXPECT_TRUE(NamesMissingFile(StatusOf("absent.bin").error));
}

// A folder that cannot be listed is asked by name: Windows finds the file under either
// spelling, as one entry, the name given.
TEST_F(SystemFileTest, AnEntryIsFoundByNameInEitherCase) {
  EXPECT_EQ(StatusOfEntry("DATA.BIN").kind, FileKind::kRegular);
  EXPECT_EQ(StatusOfEntry("DATA.BIN").identity, StatusOf("data.bin").identity);
  EXPECT_TRUE(NamesMissingFile(StatusOfEntry("absent.bin").error));
  EXPECT_FALSE(FollowsLink("data.bin", LinkRule::kFollowAny));
  const NameInFolder found = FindByName("data.bin");
  EXPECT_EQ(found.match, NameInFolder::Match::kExact);
  EXPECT_EQ(found.stored, "data.bin");
}

// An entry of the current folder opened as itself takes the serial number of its volume from
// the first such open in the folder. Every one has the identity, the names and the length
// that the full status of another open gives, in each current folder.
TEST_F(SystemFileTest, AnEntryOpenedAsItselfHasTheStatusOfAnyOtherOpen) {
  ASSERT_TRUE(CreateDirectoryW(L"inner", nullptr));
  for (const std::string_view folder : {".", "inner"}) {
    ASSERT_EQ(EnterFolder(folder), 0);
    WriteBytes("data.bin", "0123456789");
    WriteBytes("other.bin", "other");
    ASSERT_TRUE(CreateHardLinkW(L"second.bin", L"data.bin", nullptr));
    // data.bin comes round again at the end, when earlier opens in this folder have already
    // happened, so a first and a later open of the same file are both compared. second.bin is a
    // hard link and must share its identity.
    for (const char* name : {"data.bin", "second.bin", "other.bin", "data.bin"}) {
      SystemFile asItself;
      SystemFile followed;
      ASSERT_FALSE(asItself.Open(name, OpenMode::kWriteOnly, LinkRule::kFollowNone).Failed());
      ASSERT_FALSE(followed.Open(name, OpenMode::kReadOnly).Failed());
      EXPECT_EQ(asItself.Identity(), followed.Identity()) << folder << " " << name;
      EXPECT_EQ(asItself.LinksAtOpen(), followed.LinksAtOpen()) << folder << " " << name;
      EXPECT_EQ(asItself.LengthAtOpen(), followed.LengthAtOpen()) << folder << " " << name;
      EXPECT_EQ(asItself.Kind(), FileKind::kRegular);
    }
  }
  EXPECT_EQ(StatusOf("second.bin").identity, StatusOf("data.bin").identity);
  EXPECT_NE(StatusOf("other.bin").identity, StatusOf("data.bin").identity);
  // The loop ends inside "inner", so "../data.bin" is the file of the first round: same name and
  // contents, another identity.
  EXPECT_NE(StatusOf("data.bin").identity, StatusOf("../data.bin").identity);
}

TEST_F(SystemFileTest, CreateMakesOnlyANewFile) {
  SystemFile file;
  EXPECT_TRUE(NameTaken(file.Create("data.bin").error));
  ASSERT_FALSE(file.Create("new.bin").Failed());
  EXPECT_EQ(file.Write(Bytes("new")).value, 3);
  ASSERT_FALSE(file.Close().Failed());
  EXPECT_EQ(ReadBytes("new.bin"), "new");
  // The refused Create must not have emptied the existing file.
  EXPECT_EQ(ReadBytes("data.bin"), "0123456789");
}

TEST(ShortWriteErrorTest, IsAFullDisk) {
  // No disk is filled: only the error value made for a short write goes through the mapping.
  EXPECT_EQ(FailureCodeFor(FileOperation::kWrite, ShortWriteError(1 << 20)),
            FailureCode::kDiskFull);
}

}  // namespace
}  // namespace fdbutil
