/*
 * Drives BlockFile over real files: blocks of 1024 bytes, numbered from 1, pass between the file
 * and the buffer that was handed to Open. A typical test writes known bytes, opens, reads or
 * writes by block number, closes, and then compares the bytes on disk and the number of system
 * calls. Failures end the program, so they run in a child process, where the exit code and the
 * report with the caller's address are checked.
 */
#include "conversion/block_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "failure/report.h"
#include "run/run_state.h"
#include "support/file_bytes.h"
#include "support/listed_open.h"
#include "support/report_pattern.h"
#include "support/system_call_counts.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

constexpr const char* kDatabase = "allfiles.dat";

// Takes the length from the block, not from a terminator, so zero bytes count in the comparison.
std::string BufferText(const Block& block) {
  return {block.begin(), block.end()};
}

// Each test runs in a fresh current directory with the system call counts at zero.
class BlockFileTest : public testing::Test {
 protected:
  void SetUp() override { ResetSystemCallCounts(); }
  // Runs before the members are destroyed, so a test that opens file_ has to close it itself;
  // leaving that to a destructor would come too late for this check.
  void TearDown() override { EXPECT_FALSE(ListedOpen(kDatabase)); }

  SystemCallCounts Counts() { return SystemCallCountsOf(kDatabase); }

  // Members go in reverse order: file_ is destroyed before the buffer it was opened with, and both
  // before the directory.
  TemporaryDirectory directory_;
  Block block_{};
  BlockFile file_;
};

TEST_F(BlockFileTest, MissingFileIsCreatedEmptyAndReadsAsOneEmptyBlock) {
  file_.Open(kDatabase, block_);
  EXPECT_TRUE(std::filesystem::is_regular_file(kDatabase));
  EXPECT_EQ(file_.Length(), 0);
  // The file is empty, yet the flag is still false: a read has to find the end first.
  EXPECT_FALSE(file_.AtEnd());
  // Filled with another byte so that the zero bytes checked below can only come from the read.
  block_.fill('x');
  file_.ReadBlock(1);
  EXPECT_EQ(BufferText(block_), std::string(1024, '\0'));
  EXPECT_TRUE(file_.AtEnd());
  file_.Close();
  EXPECT_EQ(std::filesystem::file_size(kDatabase), 0u);
  EXPECT_EQ(Counts().writes, 0);
}

TEST_F(BlockFileTest, CreatedFileHasTheOrdinaryPermissionsLessTheUmask) {
  // The mask 022 turns a requested mode of 0666 into 0644. It belongs to the whole process, so it
  // is put back before anything is checked.
  const mode_t previous = umask(022);
  file_.Open(kDatabase, block_);
  file_.Close();
  umask(previous);
  EXPECT_EQ(std::filesystem::status(kDatabase).permissions(),
            std::filesystem::perms(0644) & std::filesystem::perms::all);
}

TEST_F(BlockFileTest, OpenEntersTheListOfOpenFilesAndCloseTakesItOut) {
  file_.Open(kDatabase, block_);
  EXPECT_TRUE(ListedOpen(kDatabase));
  file_.Close();
  EXPECT_FALSE(ListedOpen(kDatabase));
}

// The kind of lock that another handle of the file finds on it as a whole: F_UNLCK for none.
short LockFoundByOthers(const char* name) {
  // An open file description lock belongs to the opened handle, not to the process. A second open
  // in the same process therefore meets it as a stranger would, and closing this handle does not
  // drop it.
  const int other = open(name, O_RDONLY);
  // Zeroed on purpose: start 0 and length 0 cover the file to its end however long it is, and
  // these lock commands require l_pid to be 0.
  struct flock query {};
  // A write lock conflicts with read and write locks alike, so asking for one finds either kind.
  // The call sets nothing; it overwrites l_type with the kind found, or with F_UNLCK.
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(other, F_OFD_GETLK, &query), 0);
  close(other);
  return query.l_type;
}

TEST_F(BlockFileTest, WholeFileIsWriteLockedFromOpenToClose) {
  WriteBytes(kDatabase, EveryByteValue(3000));
  file_.Open(kDatabase, block_);
  EXPECT_EQ(LockFoundByOthers(kDatabase), F_WRLCK);
  file_.Close();
  EXPECT_EQ(LockFoundByOthers(kDatabase), F_UNLCK);
}

// A lock on a device would hold it against every program on the machine.
TEST_F(BlockFileTest, DeviceInPlaceOfTheFileIsNotLocked) {
  // Opening the name follows the link, so both BlockFile and the lock query reach the device
  // itself.
  std::filesystem::create_symlink("/dev/full", kDatabase);
  file_.Open(kDatabase, block_);
  EXPECT_EQ(LockFoundByOthers(kDatabase), F_UNLCK);
  file_.Close();
}

// A write lock needs a handle that may write.
TEST_F(BlockFileTest, HandleThatMayOnlyReadLocksForReading) {
  WriteBytes(kDatabase, "");
  SystemFile reader;
  ASSERT_FALSE(reader.Open(kDatabase, OpenMode::kReadOnly).Failed());
  EXPECT_FALSE(reader.LockWhole().Failed());
  EXPECT_EQ(LockFoundByOthers(kDatabase), F_RDLCK);
}

// `delivered` is how many bytes the file has for the block, and the end flag is expected whenever
// that is less than 1024. With 1500 bytes, block 2 starts at offset 1024 and gets 476.
struct ReadCase {
  const char* name;
  std::size_t fileLength;
  std::int32_t number;
  std::size_t delivered;
  bool atEnd;
};

class BlockFileReadTest : public BlockFileTest, public testing::WithParamInterface<ReadCase> {};

// The buffer holds the bytes the file has for the block, then zero bytes: nothing of what it
// held before survives.
TEST_P(BlockFileReadTest, FillsTheBufferAndSetsTheEndFlag) {
  const ReadCase& c = GetParam();
  const std::string content = EveryByteValue(c.fileLength);
  WriteBytes(kDatabase, content);
  file_.Open(kDatabase, block_);
  block_.fill('x');
  file_.ReadBlock(c.number);
  // Capped at the size because substr throws for a start beyond it: block 40 of 2048 bytes would
  // start at 39936, and is taken from 2048 as an empty piece instead.
  const std::size_t start = std::min(content.size(), std::size_t(c.number - 1) * 1024);
  const std::string expected =
      content.substr(start, c.delivered) + std::string(1024 - c.delivered, '\0');
  EXPECT_EQ(BufferText(block_), expected);
  EXPECT_EQ(file_.AtEnd(), c.atEnd);
  file_.Close();
  EXPECT_EQ(ReadBytes(kDatabase), content);
  // A short count is accepted as the end of the file, with no second read to confirm it.
  EXPECT_EQ(Counts().reads, 1);
  EXPECT_EQ(Counts().writes, 0);
}

// The flag marks a block that could not be filled, not the last byte reached: block 2 of 2048
// bytes is full and leaves it false, and block 3 sets it.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockFileReadTest,
    testing::Values(ReadCase{"FirstOfTwoWholeBlocks", 2048, 1, 1024, false},
                    ReadCase{"WholeBlockEndingAtTheEndOfTheFile", 2048, 2, 1024, false},
                    ReadCase{"BlockJustBehindTheEnd", 2048, 3, 0, true},
                    ReadCase{"BlockFarBehindTheEnd", 2048, 40, 0, true},
                    ReadCase{"ShortLastBlock", 1024 + 476, 2, 476, true},
                    ReadCase{"OneByteFile", 1, 1, 1, true}, ReadCase{"EmptyFile", 0, 1, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockFileTest, EndFlagFollowsTheLastReadOrWriteOnly) {
  WriteBytes(kDatabase, EveryByteValue(1024 + 476));
  file_.Open(kDatabase, block_);
  EXPECT_FALSE(file_.AtEnd());
  file_.ReadBlock(2);
  EXPECT_TRUE(file_.AtEnd());
  // The write stores the 476 bytes up to the end of the file and still clears the flag, so a loop
  // that stops on the flag goes on to read once more after writing back a short last block.
  file_.WriteBlock(2);
  EXPECT_FALSE(file_.AtEnd());
  file_.ReadBlock(3);
  EXPECT_TRUE(file_.AtEnd());
  file_.ReadBlock(1);
  EXPECT_FALSE(file_.AtEnd());
  file_.Close();
}

TEST_F(BlockFileTest, LengthIsTheSizeNowAndLeavesReadingAsItWas) {
  WriteBytes(kDatabase, EveryByteValue(1500));
  file_.Open(kDatabase, block_);
  EXPECT_EQ(file_.Length(), 1500);
  // The lock is advisory and does not hold off this other handle. Length has to ask the file
  // again; a size remembered from Open would still be 1500.
  WriteBytes(kDatabase, EveryByteValue(3000));
  EXPECT_EQ(file_.Length(), 3000);
  file_.ReadBlock(1);
  EXPECT_EQ(BufferText(block_), EveryByteValue(1024));
  file_.Close();
}

// A block that was read short is written back with the length it was read with, so the file does
// not grow. Any other block is stored whole, also one whose read found nothing: reading and
// writing block 2 of a 1024-byte file makes it 2048 bytes long.
struct WriteCase {
  const char* name;
  std::size_t fileLength;
  std::int32_t readNumber;
  std::int32_t writeNumber;
  std::size_t stored;  // bytes of the buffer that reach the file
};

class BlockFileWriteTest : public BlockFileTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(BlockFileWriteTest, StoresTheBlockInPlaceInOneWrite) {
  const WriteCase& c = GetParam();
  const std::string content = EveryByteValue(c.fileLength);
  WriteBytes(kDatabase, content);
  file_.Open(kDatabase, block_);
  file_.ReadBlock(c.readNumber);
  // Covers the whole buffer, also behind a short block, so that a byte stored too many would show
  // up in the file as an F.
  std::fill(block_.begin(), block_.end(), 'F');
  file_.WriteBlock(c.writeNumber);
  file_.Close();

  std::string expected = content;
  const std::size_t offset = std::size_t(c.writeNumber - 1) * 1024;
  // Grows only for the block that held nothing, from 1024 to 2048; for the short last block, 1024
  // + 476 is already the size.
  if (expected.size() < offset + c.stored) expected.resize(offset + c.stored);
  expected.replace(offset, c.stored, std::string(c.stored, 'F'));
  EXPECT_EQ(ReadBytes(kDatabase), expected);
  EXPECT_EQ(Counts().writes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlockFileWriteTest,
    testing::Values(WriteCase{"WholeBlockInTheMiddle", 3072, 2, 2, 1024},
                    WriteCase{"WholeBlockAtTheEnd", 2048, 2, 2, 1024},
                    WriteCase{"ShortLastBlockKeepsTheLength", 1024 + 476, 2, 2, 476},
                    WriteCase{"OneByteFileKeepsItsByte", 1, 1, 1, 1},
                    WriteCase{"BlockOtherThanTheOneRead", 1024 + 476, 2, 1, 1024},
                    WriteCase{"BlockThatHeldNothingIsStoredWhole", 1024, 2, 2, 1024}),
    [](const auto& info) { return std::string(info.param.name); });

// The short length has to outlast each write: if the first one forgot it, the second would store
// 1024 bytes and lengthen the file.
TEST_F(BlockFileTest, ShortLastBlockWrittenAgainAndAgainStaysItsLength) {
  WriteBytes(kDatabase, EveryByteValue(1024 + 10));
  file_.Open(kDatabase, block_);
  file_.ReadBlock(2);
  for (int i = 0; i < 3; ++i) {
    block_[i] = 'F';
    file_.WriteBlock(2);
  }
  file_.Close();
  EXPECT_EQ(ReadBytes(kDatabase), Placed(EveryByteValue(1034), 1025, "FFF"));
  EXPECT_EQ(Counts().writes, 3);
}

// In most rows the byte belongs to the block before the one in hand, as when a letter ends one
// block and its colon begins the next.
struct LastByteCase {
  const char* name;
  std::size_t fileLength;
  std::int32_t readNumber;  // the block in hand when the byte is written
  std::int32_t writeNumber;
};

class BlockFileLastByteTest : public BlockFileTest,
                              public testing::WithParamInterface<LastByteCase> {};

// The byte goes to the last place of its block in one write of its own; the buffer, which
// holds the block read, and the end flag of that read stay as they are.
TEST_P(BlockFileLastByteTest, StoresOneByteAtTheEndOfTheBlock) {
  const LastByteCase& c = GetParam();
  const std::string content = EveryByteValue(c.fileLength);
  WriteBytes(kDatabase, content);
  file_.Open(kDatabase, block_);
  file_.ReadBlock(c.readNumber);
  const Block read = block_;
  const bool atEnd = file_.AtEnd();
  file_.WriteLastByte(c.writeNumber, 'F');
  // In OfTheBlockInHand the buffer and the file then differ in that byte, so a WriteBlock of the
  // same block afterwards would put the old byte back.
  EXPECT_EQ(block_, read);
  EXPECT_EQ(file_.AtEnd(), atEnd);
  file_.Close();
  // Placed counts positions from 1, so the last byte of block 2 is at 2 * 1024 = 2048.
  EXPECT_EQ(ReadBytes(kDatabase), Placed(content, std::size_t(c.writeNumber) * 1024, "F"));
  EXPECT_EQ(Counts().writes, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, BlockFileLastByteTest,
                         testing::Values(LastByteCase{"BeforeAWholeBlock", 3072, 3, 2},
                                         LastByteCase{"BeforeAShortLastBlock", 1024 + 476, 2, 1},
                                         LastByteCase{"BeforeTheReadThatFindsNothing", 2048, 3, 2},
                                         LastByteCase{"OfTheBlockInHand", 2048, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sparse file of 4 GiB: its true length, and the last block that can be addressed.
TEST_F(BlockFileTest, ReachesTheLastAddressableBlockOfAFourGigabyteFile) {
  // 4 GiB hold 4,194,304 blocks, and the last one starts 1024 bytes before the end. The offset and
  // the length go beyond what a signed 32-bit number holds, and the length beyond an unsigned one
  // too.
  constexpr std::int64_t kFourGiB = std::int64_t{4} << 30;
  {
    const int handle = open(kDatabase, O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(pwrite(handle, "E:", 2, kFourGiB - 1024), 2);
    // Extends the file behind the two bytes without storing anything; the gap reads as zero bytes.
    ASSERT_EQ(ftruncate(handle, kFourGiB), 0);
    close(handle);
  }
  file_.Open(kDatabase, block_);
  EXPECT_EQ(file_.Length(), kFourGiB);
  file_.ReadBlock(kLastBlockNumber);
  EXPECT_FALSE(file_.AtEnd());
  EXPECT_EQ(BufferText(block_).substr(0, 3), std::string("E:\0", 3));
  block_[0] = 'F';
  file_.WriteBlock(kLastBlockNumber);
  file_.Close();
  EXPECT_EQ(std::filesystem::file_size(kDatabase), std::uintmax_t(kFourGiB));
  const int handle = open(kDatabase, O_RDONLY);
  char head[2];
  ASSERT_EQ(pread(handle, head, 2, kFourGiB - 1024), 2);
  close(handle);
  // `head` has no terminator, so the string is built with its length.
  EXPECT_EQ(std::string(head, 2), "F:");
}

// A fixed location handed to the calls under test, so that the address in their reports is known
// beforehand. The text below is made from it and has to stay after it, as these constants are
// initialized in the order they stand.
const CodeLocation kSite = CodeLocation::Here();
const std::string kSiteAddress = AddressText(kSite);

enum class Operation { kRead, kWrite, kWriteLastByte };

struct BadNumberCase {
  const char* name;
  Operation operation;
  std::int32_t number;
};

// Lets the tables name an operation as a value; each call passes kSite on as the place to be
// reported.
void Use(BlockFile& file, Operation operation, std::int32_t number) {
  switch (operation) {
    case Operation::kRead:
      return file.ReadBlock(number, kSite);
    case Operation::kWrite:
      return file.WriteBlock(number, kSite);
    case Operation::kWriteLastByte:
      return file.WriteLastByte(number, 'F', kSite);
  }
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the ending matters.
class BadRecordNumberDeathTest : public BlockFileTest,
                                 public testing::WithParamInterface<BadNumberCase> {};

TEST_P(BadRecordNumberDeathTest, FailsAtTheCallerWithoutTouchingTheFile) {
  const BadNumberCase& c = GetParam();
  WriteBytes(kDatabase, EveryByteValue(2048));
  file_.Open(kDatabase, block_);
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        Use(file_, c.operation, c.number);
      },
      testing::ExitedWithCode(63), "^" + ReportPattern("Bad record number", kSiteAddress) + "$");
  // The failure took place in the child process, so the file is still open here. Its bytes are
  // shared with the child, though, and the check below would see a write made there.
  file_.Close();
  EXPECT_EQ(ReadBytes(kDatabase), EveryByteValue(2048));
}

// Valid numbers run from 1 to kLastBlockNumber; the rows take both neighbours of that range and
// the extremes of the type.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRecordNumberDeathTest,
    testing::Values(
        BadNumberCase{"ReadZero", Operation::kRead, 0},
        BadNumberCase{"ReadMinusOne", Operation::kRead, -1},
        BadNumberCase{"ReadLowest", Operation::kRead, std::numeric_limits<std::int32_t>::min()},
        BadNumberCase{"ReadBeyondTheLast", Operation::kRead, kLastBlockNumber + 1},
        BadNumberCase{"ReadHighest", Operation::kRead, std::numeric_limits<std::int32_t>::max()},
        BadNumberCase{"WriteZero", Operation::kWrite, 0},
        BadNumberCase{"WriteMinusOne", Operation::kWrite, -1},
        BadNumberCase{"WriteBeyondTheLast", Operation::kWrite, kLastBlockNumber + 1},
        BadNumberCase{"LastByteOfBlockZero", Operation::kWriteLastByte, 0},
        BadNumberCase{"LastByteBeyondTheLast", Operation::kWriteLastByte, kLastBlockNumber + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Entered after the database, it is the first file that the end of the program releases, and
// it tells whether the database is still listed then.
class OpenFilesProbe final : public OpenFile {
 public:
  OpenFilesProbe() { fdbutil::CurrentRun().openFiles.Enter(this); }
  FileIdentity Identity() const override { return {}; }
  // Leaves the list first, then writes straight to the descriptor, so that the line follows the
  // report with no buffer to flush. The exit pattern expects it right behind the report.
  void ReleaseAtEnd() override {
    fdbutil::CurrentRun().openFiles.Leave(this);
    const char* text = ListedOpen(kDatabase) ? "still listed\n" : "released\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
  }
};

// The full device takes no byte: a write of the database that finds no room gives the file
// up before the report, the write of a single byte as that of a block, while a refused block
// number leaves it to the end of the program.
TEST_F(BlockFileTest, FullDiskClosesTheFileBeforeTheReport) {
  std::filesystem::create_symlink("/dev/full", kDatabase);
  file_.Open(kDatabase, block_);
  file_.ReadBlock(1);
  // Both rounds start from the same open file: each child gives up its own copy, and the parent's
  // stays open until the Close at the end.
  for (const Operation operation : {Operation::kWrite, Operation::kWriteLastByte}) {
    EXPECT_EXIT(
        {
          ReportOnStandardError();
          OpenFilesProbe probe;
          Use(file_, operation, 1);
        },
        testing::ExitedWithCode(61),
        "^" + ReportPattern("Disk full", kSiteAddress) + "released\n$");
  }
  // The number is refused before any write is tried, so the file is still listed when the probe is
  // released.
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        OpenFilesProbe probe;
        file_.WriteBlock(0, kSite);
      },
      testing::ExitedWithCode(63),
      "^" + ReportPattern("Bad record number", kSiteAddress) + "still listed\n$");
  file_.Close();
}

TEST_F(BlockFileTest, DirectoryInPlaceOfTheFileIsRefusedInEveryMode) {
  std::filesystem::create_directory(kDatabase);
  // The comma expression makes the report setup and the call one statement for the macro, and the
  // outer parentheses keep its commas from splitting the argument.
  EXPECT_EXIT((ReportOnStandardError(), file_.Open(kDatabase, block_, kSite)),
              testing::ExitedWithCode(75),
              "^" + ReportPattern("Path/File access error", kSiteAddress) + "$");
}

TEST_F(BlockFileTest, MissingDirectoryIsPathNotFound) {
  EXPECT_EXIT((ReportOnStandardError(), file_.Open("nowhere/allfiles.dat", block_, kSite)),
              testing::ExitedWithCode(76),
              "^" + ReportPattern("Path not found", kSiteAddress) + "$");
}

// A plain file where the directory part of the name should be.
TEST_F(BlockFileTest, FileInPlaceOfTheDirectoryIsPathNotFound) {
  // The system has a different error for this than for a missing directory, ENOTDIR instead of
  // ENOENT, and both have to end in the same report.
  WriteBytes("plain", "");
  EXPECT_EXIT((ReportOnStandardError(), file_.Open("plain/allfiles.dat", block_, kSite)),
              testing::ExitedWithCode(76),
              "^" + ReportPattern("Path not found", kSiteAddress) + "$");
}

}  // namespace
}  // namespace fdbutil
