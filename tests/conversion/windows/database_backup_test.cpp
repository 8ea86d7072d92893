#include "conversion/database_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/block_file.h"
#include "state/program_state.h"
#include "support/file_bytes.h"
#include "support/names_here.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

// The backup is read through the database's own handle, the one that its lock lets through,
// and is named by a rename that never replaces: every earlier backup stays, and no temporary
// name is left.
TEST(WindowsDatabaseBackupTest, CopiesTheLockedDatabaseBesideEveryEarlierBackup) {
  const TemporaryDirectory directory;
  const std::string bytes = EveryByteValue(200'000);
  WriteBytes("allfiles.dat", bytes);
  WriteBytes("ALLFILES.DAT.BAK.~4~", "made on DOS");
  Block block{};
  for (int run = 0; run < 2; ++run) {
    const DatabaseBackup backup("allfiles.dat");
    BlockFile database;
    database.Open("allfiles.dat", block);
    backup.Make(database);
  }
  EXPECT_EQ(NamesHere(),
            (std::vector<std::string>{"ALLFILES.DAT.BAK.~4~", "allfiles.dat",
                                      "allfiles.dat.bak.~5~", "allfiles.dat.bak.~6~"}));
  EXPECT_EQ(ReadBytes("allfiles.dat.bak.~5~"), bytes);
  EXPECT_EQ(ReadBytes("allfiles.dat.bak.~6~"), bytes);
  EXPECT_EQ(ReadBytes("ALLFILES.DAT.BAK.~4~"), "made on DOS");
}

TEST(WindowsDatabaseBackupTest, AnEmptyDatabaseHasAnEmptyBackup) {
  const TemporaryDirectory directory;
  WriteBytes("allfiles.dat", "");
  Block block{};
  const DatabaseBackup backup("allfiles.dat");
  BlockFile database;
  database.Open("allfiles.dat", block);
  backup.Make(database);
  EXPECT_EQ(NamesHere(), (std::vector<std::string>{"allfiles.dat", "allfiles.dat.bak"}));
  EXPECT_EQ(ReadBytes("allfiles.dat.bak"), "");
}

}  // namespace
}  // namespace fdbutil
