#include "conversion/found_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "conversion/note_file.h"
#include "conversion/pass_names.h"
#include "support/file_bytes.h"
#include "support/report_pattern.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

const std::string kLine = "found an e at end\r\n";

std::string StoredName(std::string_view name) {
  return FoundName(name, FileOperation::kCreateNote, CodeLocation::Here()).Stored();
}

void WriteNote() {
  NoteFile note;
  note.Open(kNoteName);
  note.WriteLine("found an e at end");
  note.Close();
}

class FoundNameTest : public testing::Test {
 protected:
  TemporaryDirectory directory_;
};

TEST_F(FoundNameTest, OutsideAPassFindsTheFolderAsItIsNow) {
  EXPECT_EQ(StoredName("problem"), "problem");
  WriteBytes("PROBLEM", "");
  EXPECT_EQ(StoredName("problem"), "PROBLEM");
}

// The notes of a pass go where the pass found the note when it started: one listing for all.
TEST_F(FoundNameTest, InsideAPassKeepsWhatThePassFoundAtItsStart) {
  WriteBytes("Problem", "old");
  const PassNames names{"allfiles.dat", kNoteName};
  WriteBytes("PROBLEM", "");
  EXPECT_EQ(StoredName(kNoteName), "Problem");
  EXPECT_EQ(StoredName("allfiles.dat"), "allfiles.dat");
}

TEST_F(FoundNameTest, NoteMissingAtThePassStartIsCreatedInLowerCaseAndFoundAgain) {
  const PassNames names{kNoteName};
  WriteNote();
  WriteNote();
  EXPECT_EQ(ReadBytes("problem"), kLine);
  EXPECT_EQ(StoredName(kNoteName), "problem");
}

TEST_F(FoundNameTest, NoteInUpperCaseIsWrittenUnderItsOwnName) {
  WriteBytes("PROBLEM", std::string(100, 'x'));
  const PassNames names{kNoteName};
  WriteNote();
  EXPECT_EQ(ReadBytes("PROBLEM"), kLine);
  EXPECT_FALSE(std::filesystem::exists("problem"));
}

// A note that the pass found is never created anew under that name: once it is gone, a new
// listing finds it where it is now, or, when it holds no spelling, the note is created in
// lower case. The rest of the pass keeps what that listing found.
TEST_F(FoundNameTest, NoteGoneSinceThePassStartIsFoundAnew) {
  struct Case {
    std::string renamedTo;  // empty: removed
    std::string written;
  };
  for (const Case& c :
       {Case{"Problem", "Problem"}, Case{"problem", "problem"}, Case{"", "problem"}}) {
    SCOPED_TRACE(c.written);
    const TemporaryDirectory directory;
    WriteBytes("PROBLEM", "old");
    const PassNames names{kNoteName};
    if (c.renamedTo.empty()) {
      std::filesystem::remove("PROBLEM");
    } else {
      std::filesystem::rename("PROBLEM", c.renamedTo);
    }
    WriteNote();
    WriteNote();
    EXPECT_EQ(ReadBytes(c.written), kLine);
    EXPECT_FALSE(std::filesystem::exists("PROBLEM"));
    EXPECT_EQ(StoredName(kNoteName), c.written);
  }
}

using FoundNameDeathTest = FoundNameTest;

TEST_F(FoundNameDeathTest, SeveralSpellingsWithoutTheExactOneAreAnAccessError) {
  WriteBytes("PROBLEM", "one");
  WriteBytes("Problem", "two");
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        const PassNames names{kNoteName};
        WriteNote();
      },
      testing::ExitedWithCode(75), "^" + ReportPattern("Path/File access error") + "$");
  EXPECT_EQ(ReadBytes("PROBLEM"), "one");
  EXPECT_EQ(ReadBytes("Problem"), "two");
  EXPECT_FALSE(std::filesystem::exists("problem"));
}

}  // namespace
}  // namespace fdbutil
