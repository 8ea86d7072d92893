/*
 * Checks that MoveFileWithoutReplacing moves a file to a free name and refuses a taken one, using
 * real files in a temporary current directory.
 */
#include "os/system_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/file_bytes.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

TEST(MoveFileWithoutReplacing, GivesTheFileTheFreeName) {
  const TemporaryDirectory directory;
  WriteBytes("copy.tmp", "backup");
  const SystemResult moved = MoveFileWithoutReplacing("copy.tmp", "allfiles.dat.bak");
  EXPECT_FALSE(moved.Failed()) << moved.error;
  EXPECT_EQ(ReadBytes("allfiles.dat.bak"), "backup");
  // The old name must be gone, so a second link to the same file would not do.
  EXPECT_FALSE(std::filesystem::exists("copy.tmp"));
}

TEST(MoveFileWithoutReplacing, NeverReplacesANameTaken) {
  const TemporaryDirectory directory;
  WriteBytes("copy.tmp", "backup");
  WriteBytes("allfiles.dat.bak", "older backup");
  // EEXIST tells a taken name from other failures; both files must keep their bytes.
  EXPECT_EQ(MoveFileWithoutReplacing("copy.tmp", "allfiles.dat.bak").error, EEXIST);
  EXPECT_EQ(ReadBytes("allfiles.dat.bak"), "older backup");
  EXPECT_EQ(ReadBytes("copy.tmp"), "backup");
}

}  // namespace
}  // namespace fdbutil
