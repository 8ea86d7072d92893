/*
 * Checks which spelling of a file name is opened when the folder may hold it in another letter
 * case. NameToOpen answers from the folder as it stands or, while a PassNames object lives, from
 * what that object found when it was made. WriteNote meets the same choice through NoteFile.
 */
#include "conversion/file_opening.h"

#include <gtest/gtest.h>

#include <string>

#include "conversion/note_file.h"
#include "failure/run_state.h"
#include "support/file_bytes.h"
#include "support/report_pattern.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

const std::string kLine = "found an e at end\r\n";

void WriteNote() {
  NoteFile note;
  note.Open(kNoteName);
  note.WriteLine("found an e at end");
  note.Close();
}

class NameToOpenTest : public testing::Test {
 protected:
  TemporaryDirectory directory_;
};

TEST_F(NameToOpenTest, OutsideAPassFindsTheFolderAsItIsNow) {
  EXPECT_EQ(NameToOpen("problem", CodeLocation::Here()), "problem");
  WriteBytes("PROBLEM", "");
  EXPECT_EQ(NameToOpen("problem", CodeLocation::Here()), "PROBLEM");
}

// The notes of a pass go where the pass found the note when it started: one listing for all.
TEST_F(NameToOpenTest, InsideAPassKeepsWhatThePassFoundAtItsStart) {
  WriteBytes("Problem", "old");
  // Made after Problem and before PROBLEM, so only the first is known; a fresh look would meet two
  // spellings and no exact one.
  const PassNames names{"allfiles.dat", kNoteName};
  WriteBytes("PROBLEM", "");
  EXPECT_EQ(NameToOpen(kNoteName, CodeLocation::Here()), "Problem");
  EXPECT_EQ(NameToOpen("allfiles.dat", CodeLocation::Here()), "allfiles.dat");
}

TEST_F(NameToOpenTest, NoteMissingAtThePassStartIsCreatedInLowerCaseAndFoundAgain) {
  const PassNames names{kNoteName};
  WriteNote();
  // The second note replaces the first, so 19 bytes remain, not 38.
  WriteNote();
  EXPECT_EQ(ReadBytes("problem"), kLine);
  EXPECT_EQ(NameToOpen(kNoteName, CodeLocation::Here()), "problem");
}

TEST_F(NameToOpenTest, NoteInUpperCaseIsWrittenUnderItsOwnName) {
  // Longer than the 19-byte line, so leftover bytes would show.
  WriteBytes("PROBLEM", std::string(100, 'x'));
  const PassNames names{kNoteName};
  WriteNote();
  EXPECT_EQ(ReadBytes("PROBLEM"), kLine);
  EXPECT_FALSE(std::filesystem::exists("problem"));
}

using NameToOpenDeathTest = NameToOpenTest;

TEST_F(NameToOpenDeathTest, SeveralSpellingsWithoutTheExactOneAreAnAccessError) {
  WriteBytes("PROBLEM", "one");
  WriteBytes("Problem", "two");
  // The block runs in a child process: its exit spares the test, but the files it touches are
  // those read below.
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
