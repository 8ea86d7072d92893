/*
 * Checks that a file copy gets its final name in a separate step after its bytes are written. The
 * fixture writes data.bin into a fresh current directory and opens it; a test then calls Make,
 * Name and Close in that order, or gives the copy up after Make. Directory listings and file
 * contents show what each path leaves on the disk.
 */
#include "os/file_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "os/error_mapping.h"
#include "run/run_state.h"
#include "support/file_bytes.h"
#include "support/names_here.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

class FileCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("data.bin", bytes_);
    // A fatal failure here keeps GoogleTest from running the test body without an open source.
    ASSERT_FALSE(source_.Open("data.bin", OpenMode::kReadOnly).Failed());
  }

  // The copy of the source, reported as data.bin.bak until it is named.
  void Make(FileCopy& copy) {
    const FileStatus status = source_.Status();
    // ASSERT macros return without a value, so this helper must be void and fills the caller's
    // copy.
    ASSERT_EQ(status.error, 0);
    const FileFailure made = copy.Make(source_, status, "data.bin.bak");
    ASSERT_FALSE(made.Failed()) << made.error;
  }

  // Declared first and so destroyed last: source_ is gone before the directory is removed. The
  // relative file names also depend on it.
  TemporaryDirectory directory_;
  // More than one piece of a copy through memory, and not a whole number of them.
  const std::string bytes_ = EveryByteValue(200'000);
  SystemFile source_;
};

// It stands in the run's list of open files until it is closed, so that every end of the run
// gives it up.
TEST_F(FileCopyTest, TheCopyTakesItsNameOnlyWhenWholeAndKeepsNoOther) {
  FileCopy copy;
  Make(copy);
  EXPECT_TRUE(CurrentRun().openFiles.Holds(copy.Identity()));
  const std::vector<std::string> whileUnnamed = NamesHere();
  // The search needs a sorted list, so it relies on the order NamesHere gives.
  EXPECT_FALSE(std::ranges::binary_search(whileUnnamed, "data.bin.bak"));
  ASSERT_FALSE(copy.Name("data.bin.bak").Failed());
  ASSERT_FALSE(copy.Close().Failed());
  EXPECT_FALSE(CurrentRun().openFiles.Holds(copy.Identity()));
  EXPECT_EQ(NamesHere(), (std::vector<std::string>{"data.bin", "data.bin.bak"}));
  EXPECT_EQ(ReadBytes("data.bin.bak"), bytes_);
}

TEST_F(FileCopyTest, ANameTakenIsNeverReplaced) {
  WriteBytes("data.bin.bak", "older backup");
  FileCopy copy;
  Make(copy);
  const FileFailure taken = copy.Name("data.bin.bak");
  EXPECT_TRUE(NameTaken(taken.error)) << taken.error;
  EXPECT_EQ(taken.operation, FileOperation::kCreateBackup);
  EXPECT_EQ(taken.file, "data.bin.bak");
  // A refused name leaves the copy usable: a second Name succeeds without another Make.
  ASSERT_FALSE(copy.Name("data.bin.bak.~1~").Failed());
  ASSERT_FALSE(copy.Close().Failed());
  EXPECT_EQ(NamesHere(),
            (std::vector<std::string>{"data.bin", "data.bin.bak", "data.bin.bak.~1~"}));
  EXPECT_EQ(ReadBytes("data.bin.bak"), "older backup");
  EXPECT_EQ(ReadBytes("data.bin.bak.~1~"), bytes_);
}

TEST_F(FileCopyTest, ACopyGivenUpLeavesNothingBehind) {
  {
    FileCopy released;
    Make(released);
    released.Release();
  }
  {
    // Here the destructor alone gives the copy up; the inner scope ends it before the listing.
    FileCopy dropped;
    Make(dropped);
  }
  EXPECT_EQ(NamesHere(), std::vector<std::string>{"data.bin"});
}

TEST_F(FileCopyTest, AFailureNamesTheCopyAndItsStep) {
  std::filesystem::create_directory("folder");
  FileCopy copy;
  Make(copy);
  // The parent folder/none is absent, so the failure is a missing path, not a taken name.
  const FileFailure named = copy.Name("folder/none/data.bin.bak");
  ASSERT_TRUE(named.Failed());
  EXPECT_EQ(named.operation, FileOperation::kCreateBackup);
  EXPECT_EQ(named.file, "folder/none/data.bin.bak");
  EXPECT_EQ(FailureCodeFor(named.operation, named.error), FailureCode::kPathNotFound);
}

}  // namespace
}  // namespace fdbutil
