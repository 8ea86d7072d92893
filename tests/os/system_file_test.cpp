#include "os/system_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_bytes.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

// Another name of the file is the same file;
// a copy of its bytes and a name that reaches nothing are not.
TEST(SameFileAsTest, TellsTheFileUnderEveryNameFromItsCopy) {
  const TemporaryDirectory directory;
  WriteBytes("data.bin", "0123456789");
  WriteBytes("copy.bin", "0123456789");
  std::filesystem::create_hard_link("data.bin", "second.bin");
  SystemFile file;
  ASSERT_FALSE(file.Open("data.bin", OpenMode::kReadOnly).Failed());
  EXPECT_TRUE(file.SameFileAs("data.bin"));
  EXPECT_TRUE(file.SameFileAs("second.bin"));
  EXPECT_FALSE(file.SameFileAs("copy.bin"));
  EXPECT_FALSE(file.SameFileAs("absent.bin"));
  EXPECT_FALSE(file.SameFileAs("."));
}

}  // namespace
}  // namespace fdbutil
