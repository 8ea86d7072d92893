#include "program/allocation_failure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "failure/report.h"
#include "run/run_end.h"
#include "run/run_state.h"
#include "support/report_pattern.h"

namespace fdbutil {
namespace {

const CodeLocation kSite = CodeLocation::Here();
const std::string kSiteAddress = AddressText(kSite);

// More than any machine's address space: the allocation really fails.
void* volatile kept = nullptr;
void AllocateTooMuch() {
  kept = ::operator new (std::size_t{1} << 60);
}

class AllocationFailureDeathTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation itself";
#endif
  }
};

TEST_F(AllocationFailureDeathTest, TextRunsOutOfStringSpace) {
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        ReportAllocationFailures();
        AllocateTooMuch();
      },
      testing::ExitedWithCode(14), "^" + ReportPattern("Out of string space") + "$");
}

TEST_F(AllocationFailureDeathTest, FileBeingOpenedRunsOutOfMemoryWhereItIsOpened) {
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        ReportAllocationFailures();
        const FileOpeningScope opening("allfiles.dat", kSite);
        AllocateTooMuch();
      },
      testing::ExitedWithCode(7), "^" + ReportPattern("Out of memory", kSiteAddress) + "$");
}

// The end that the test installs shows the file and the error that the failure kept, in a
// single write that needs no memory, and ends with the code.
[[noreturn]] void EndShowingTheFileFault(const RunEnding&) {
  const KeptFileFault& fault = fdbutil::CurrentRun().fileFault;
  std::array<char, 300> line{};
  const int length =
      std::snprintf(line.data(), line.size(), "%.*s %d", static_cast<int>(fault.File().size()),
                    fault.File().data(), fault.Error());
  // A write that fails leaves the test without its line, which fails it; the checked
  // functions of an optimised build want the result used.
  [[maybe_unused]] const ssize_t written =
      write(STDERR_FILENO, line.data(), static_cast<std::size_t>(length));
  _exit(fdbutil::CurrentRun().ExitStatus());
}

TEST_F(AllocationFailureDeathTest, FileBeingOpenedKeepsItsNameAndTheErrorOfNoMemory) {
  EXPECT_EXIT(
      {
        InstallRunEnd(EndShowingTheFileFault);
        ReportAllocationFailures();
        const FileOpeningScope opening("ALLFILES.DAT", kSite);
        AllocateTooMuch();
      },
      testing::ExitedWithCode(7), "^ALLFILES.DAT " + std::to_string(ENOMEM) + "$");
}

// Once the file is open, its scope is over and a failure is a text's again.
TEST_F(AllocationFailureDeathTest, OpenedFileLeavesTheTextsTheirOwnFailure) {
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        ReportAllocationFailures();
        { const FileOpeningScope opening("allfiles.dat", kSite); }
        AllocateTooMuch();
      },
      testing::ExitedWithCode(14), "^" + ReportPattern("Out of string space") + "$");
}

// A file whose release at the end of the program needs more memory than there is.
class FileAllocatingAtItsRelease final : public OpenFile {
 public:
  void ReleaseAtEnd() override {
    fdbutil::CurrentRun().openFiles.Leave(this);
    AllocateTooMuch();
  }
  FileIdentity Identity() const override { return {}; }
};

// The end after the first failure fails the same way: the report goes out once more, and the
// program still ends with the code.
TEST_F(AllocationFailureDeathTest, FailureWhileTheFirstIsReportedEndsWithTheReportAgain) {
  const std::string report = ReportPattern("Out of string space");
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        ReportAllocationFailures();
        FileAllocatingAtItsRelease file;
        fdbutil::CurrentRun().openFiles.Enter(&file);
        AllocateTooMuch();
      },
      testing::ExitedWithCode(14), "^" + report + report + "$");
}

}  // namespace
}  // namespace fdbutil
