#include "conversion/note_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "conversion/block_file.h"
#include "conversion/temporary_directory.h"
#include "lifecycle/run_state.h"
#include "lifecycle/run_time_error.h"

namespace fdbutil {
namespace {

constexpr const char* kNote = "problem";
const std::string kLine = "found an e at end\r\n";

class NoteFileTest : public testing::Test {
 protected:
  void SetUp() override { ResetIoCounts(); }
  void TearDown() override { EXPECT_TRUE(fdbutil::Run().openFiles.Empty()); }

  const IoCounts& Counts() { return IoCountsFor(kNote); }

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
};

class NoteRewriteTest : public NoteFileTest, public testing::WithParamInterface<RewriteCase> {};

TEST_P(NoteRewriteTest, HoldsExactlyTheOneLineAfterwards) {
  if (GetParam().before) WriteBytes(kNote, *GetParam().before);
  WriteNote("found an e at end");
  EXPECT_EQ(ReadBytes(kNote), kLine);
  EXPECT_EQ(Counts().truncations, 1);
  EXPECT_EQ(Counts().writes, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, NoteRewriteTest,
                         testing::Values(RewriteCase{"Missing", std::nullopt},
                                         RewriteCase{"Empty", ""},
                                         RewriteCase{"MuchLonger", EveryByteValue(5000)},
                                         RewriteCase{"AlreadyTheLine", kLine},
                                         RewriteCase{"Shorter", "found"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteFileTest, SecondNoteLeavesTheSameNineteenBytes) {
  WriteNote("found an e at end");
  WriteNote("found an e at end");
  EXPECT_EQ(ReadBytes(kNote), kLine);
  EXPECT_EQ(Counts().writes, 2);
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
  EXPECT_FALSE(fdbutil::Run().openFiles.Empty());
  note.Close();
  EXPECT_TRUE(fdbutil::Run().openFiles.Empty());
}

struct BufferCase {
  const char* name;
  std::size_t textLength;
  int writes;
};

class NoteBufferTest : public NoteFileTest, public testing::WithParamInterface<BufferCase> {};

// The buffer goes out when a byte finds it full, and what is left at Close; the file is cut
// only once.
TEST_P(NoteBufferTest, StoresEveryFullBufferAndTheRestAtClose) {
  const std::string text(GetParam().textLength, 'x');
  WriteBytes(kNote, EveryByteValue(2000));
  WriteNote(text);
  EXPECT_EQ(ReadBytes(kNote), text + "\r\n");
  EXPECT_EQ(Counts().writes, GetParam().writes);
  EXPECT_EQ(Counts().truncations, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, NoteBufferTest,
                         testing::Values(BufferCase{"FillsTheBufferExactly", 510, 1},
                                         BufferCase{"OneByteMore", 511, 2},
                                         BufferCase{"TwoBuffersAndSome", 1100, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

const CodeLocation kSite = CodeLocation::Here();
const std::string kSiteAddress = AddressText(kSite);

// A device is not cut to length zero; the full one takes no byte.
TEST_F(NoteFileTest, NoteOnTheFullDeviceIsDiskFull) {
  std::filesystem::create_symlink("/dev/full", kNote);
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open(kNote, kSite);
        note.WriteLine("found an e at end", kSite);
        note.Close(kSite);
      },
      testing::ExitedWithCode(61),
      "^\r\nDisk full in module VORN-S   at address " + kSiteAddress + "\r\n$");
  EXPECT_TRUE(std::filesystem::is_character_file(kNote));
}

TEST_F(NoteFileTest, DirectoryInPlaceOfTheNoteIsRefused) {
  std::filesystem::create_directory(kNote);
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open(kNote, kSite);
      },
      testing::ExitedWithCode(75),
      "^\r\nPath/File access error in module VORN-S   at address " + kSiteAddress + "\r\n$");
}

TEST_F(NoteFileTest, MissingDirectoryIsPathNotFound) {
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open("nowhere/problem", kSite);
      },
      testing::ExitedWithCode(76),
      "^\r\nPath not found in module VORN-S   at address " + kSiteAddress + "\r\n$");
}

// The end of the program stores a note that a failure left open. When that store fails too,
// its report follows the first one, and the note is not stored a second time.
TEST_F(NoteFileTest, StoreFailingAtTheEndOfTheProgramIsReportedOnceMore) {
  std::filesystem::create_symlink("/dev/full", kNote);
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        NoteFile note;
        note.Open(kNote);
        note.WriteLine("found an e at end");
        Block block{};
        BlockFile database;
        database.Open("allfiles.dat", block);
        database.ReadBlock(0, kSite);
      },
      testing::ExitedWithCode(61),
      "^\r\nBad record number in module VORN-S   at address " + kSiteAddress +
          "\r\n"
          "\r\nDisk full in module VORN-S   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
}

}  // namespace
}  // namespace fdbutil
