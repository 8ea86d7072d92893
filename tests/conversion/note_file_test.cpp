#include "conversion/note_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion/block_file.h"
#include "failure/report.h"
#include "support/file_bytes.h"
#include "support/listed_open.h"
#include "support/report_pattern.h"
#include "support/system_call_counts.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

constexpr const char* kNote = "problem";
const std::string kLine = "found an e at end\r\n";

class NoteFileTest : public testing::Test {
 protected:
  void SetUp() override { ResetSystemCallCounts(); }
  void TearDown() override { EXPECT_FALSE(ListedOpen(kNote)); }

  SystemCallCounts Counts() { return SystemCallCountsOf(kNote); }

  void WriteNote(std::string_view text) {
    NoteFile note;
    note.Open(kNote);
    note.WriteLine(text);
    note.Close();
  }

  TemporaryDirectory directory_;
};

struct RewriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: the file is missing
  int truncations;                    // only a file longer than the line is cut
};

class NoteRewriteTest : public NoteFileTest, public testing::WithParamInterface<RewriteCase> {};

TEST_P(NoteRewriteTest, HoldsExactlyTheOneLineAfterwards) {
  if (GetParam().before) WriteBytes(kNote, *GetParam().before);
  WriteNote("found an e at end");
  EXPECT_EQ(ReadBytes(kNote), kLine);
  EXPECT_EQ(Counts().truncations, GetParam().truncations);
  EXPECT_EQ(Counts().writes, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, NoteRewriteTest,
                         testing::Values(RewriteCase{"Missing", std::nullopt, 0},
                                         RewriteCase{"Empty", "", 0},
                                         RewriteCase{"MuchLonger", EveryByteValue(5000), 1},
                                         RewriteCase{"OneByteLonger", kLine + "x", 1},
                                         RewriteCase{"AlreadyTheLine", kLine, 0},
                                         RewriteCase{"Shorter", "found", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every note after the first finds the line in place: its bytes are written over the same
// bytes, and the file is never cut.
TEST_F(NoteFileTest, LaterNotesLeaveTheSameNineteenBytesWithoutACut) {
  WriteBytes(kNote, EveryByteValue(300));
  for (int note = 0; note < 3; ++note) WriteNote("found an e at end");
  EXPECT_EQ(ReadBytes(kNote), kLine);
  EXPECT_EQ(Counts().writes, 3);
  EXPECT_EQ(Counts().truncations, 1);
}

TEST_F(NoteFileTest, OpenedAndClosedWithNothingWrittenEndsEmpty) {
  WriteBytes(kNote, "old content");
  NoteFile note;
  note.Open(kNote);
  note.Close();
  EXPECT_EQ(ReadBytes(kNote), "");
  EXPECT_EQ(Counts().truncations, 1);
  EXPECT_EQ(Counts().writes, 0);
}

TEST_F(NoteFileTest, OpenEntersTheListOfOpenFilesAndCloseTakesItOut) {
  NoteFile note;
  note.Open(kNote);
  EXPECT_TRUE(ListedOpen(kNote));
  note.Close();
  EXPECT_FALSE(ListedOpen(kNote));
}

struct BufferCase {
  const char* name;
  std::vector<std::size_t> lineLengths;  // each line is followed by CR LF
  std::size_t lengthBefore;
  int writes;
  int truncations;
};

class NoteBufferTest : public NoteFileTest, public testing::WithParamInterface<BufferCase> {};

// The buffer goes out when a byte finds it full, and what is left at Close. Whatever the
// lines and whatever the file held, it ends as exactly the lines, cut once at most.
TEST_P(NoteBufferTest, EndsAsExactlyTheLinesWritten) {
  WriteBytes(kNote, EveryByteValue(GetParam().lengthBefore));
  std::string expected;
  NoteFile note;
  note.Open(kNote);
  for (std::size_t i = 0; i < GetParam().lineLengths.size(); ++i) {
    const std::string text(GetParam().lineLengths[i], static_cast<char>('a' + i));
    note.WriteLine(text);
    expected += text + "\r\n";
  }
  note.Close();
  EXPECT_EQ(ReadBytes(kNote), expected);
  EXPECT_EQ(Counts().writes, GetParam().writes);
  EXPECT_EQ(Counts().truncations, GetParam().truncations);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoteBufferTest,
    testing::Values(BufferCase{"FillsTheBufferExactly", {510}, 2000, 1, 1},
                    BufferCase{"OneByteMore", {511}, 2000, 2, 1},
                    BufferCase{"TwoBuffersAndSome", {1100}, 2000, 3, 1},
                    BufferCase{"ManyLinesOverOldBytesOfEveryLength", {0, 17, 300, 40}, 2000, 1, 1},
                    BufferCase{"OldFileEndsBetweenTwoStores", {1100}, 700, 3, 0},
                    BufferCase{"OldFileJustLonger", {200, 400}, 605, 2, 1},
                    BufferCase{"OldFileJustAsLong", {200, 400}, 604, 2, 0},
                    BufferCase{"EmptyLinesOnly", {0, 0, 0}, 10, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

const CodeLocation kSite = CodeLocation::Here();
const std::string kSiteAddress = AddressText(kSite);

// A device is never cut; the full one takes no byte.
TEST_F(NoteFileTest, NoteOnTheFullDeviceIsDiskFull) {
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open("/dev/full", kSite);
        note.WriteLine("found an e at end", kSite);
        note.Close(kSite);
      },
      testing::ExitedWithCode(61), "^" + ReportPattern("Disk full", kSiteAddress) + "$");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

struct RefusedCase {
  const char* name;
  void (*arrange)();
  const char* path;
  int code;
  const char* message;
};

class NoteRefusedTest : public NoteFileTest, public testing::WithParamInterface<RefusedCase> {};

// The note is refused as it is opened: the file beside it keeps its bytes.
TEST_P(NoteRefusedTest, EndsTheRunBeforeAnythingIsWritten) {
  WriteBytes("other", "another file's bytes");
  GetParam().arrange();
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open(GetParam().path, kSite);
      },
      testing::ExitedWithCode(GetParam().code),
      "^" + ReportPattern(GetParam().message, kSiteAddress) + "$");
  EXPECT_EQ(ReadBytes("other"), "another file's bytes");
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoteRefusedTest,
    testing::Values(
        // Writing through a link or a further name would change another file.
        RefusedCase{"SymbolicLink", [] { std::filesystem::create_symlink("other", kNote); }, kNote,
                    75, "Path/File access error"},
        RefusedCase{"FurtherName", [] { std::filesystem::create_hard_link("other", kNote); }, kNote,
                    75, "Path/File access error"},
        RefusedCase{"Directory", [] { std::filesystem::create_directory(kNote); }, kNote, 75,
                    "Path/File access error"},
        RefusedCase{"MissingDirectory", [] {}, "nowhere/problem", 76, "Path not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// The end of the program releases a note that a failure left open without storing it: a store
// that fails too would be a second report for the one failure.
TEST_F(NoteFileTest, NoteLeftOpenByAFailureIsReleasedUnstored) {
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open("/dev/full");
        note.WriteLine("found an e at end");
        Block block{};
        BlockFile database;
        database.Open("allfiles.dat", block);
        database.ReadBlock(0, kSite);
      },
      testing::ExitedWithCode(63), "^" + ReportPattern("Bad record number", kSiteAddress) + "$");
}

}  // namespace
}  // namespace fdbutil
