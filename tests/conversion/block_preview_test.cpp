/*
 * Checks that BlockPreview can stand in for BlockFile in the conversion: it reads the same blocks
 * and lets the same fixes be made and counted in memory, but writes neither the database nor a
 * note. One test takes a single block through the steps by hand; the others run ConvertBlocks
 * through Convert, which accepts either type as its database. The state returned is what gets
 * compared.
 */
#include "conversion/block_preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/text_console.h"
#include "conversion/block_rewrite.h"
#include "conversion/conversion_pass.h"
#include "run/run_state.h"
#include "support/file_bytes.h"
#include "support/listed_open.h"
#include "support/system_call_counts.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

constexpr const char* kDatabase = "allfiles.dat";

// Each test previews in a fresh current directory, with the counts of system calls at zero.
class BlockPreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSystemCallCounts();
    // The run outlives a single test, and a preview of a missing database leaves its name there.
    CurrentRun().missingDatabase = {};
  }
  void TearDown() override { EXPECT_FALSE(ListedOpen(kDatabase)); }

  // The whole block loop over the database as it stands, its bar drawn where nobody sees it.
  template <class Database>
  ProgramState Convert(DriveLetters letters = {}) {
    // Opened once for each Database type, since a static in a template exists per instantiation,
    // and kept open for later calls.
    static const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
    TextConsole console(ConsoleStreams{nowhere, nowhere, false, false});
    ProgramState state;
    Database database;
    // From here on the database fills state.block, so state is declared before it and outlives it.
    database.Open(kDatabase, state.block);
    ConvertBlocks(state, console, database, letters);
    database.Close();
    return state;
  }

  TemporaryDirectory directory_;
};

TEST_F(BlockPreviewTest, FixesTheBlockInHandAsAWriteWouldWithoutOne) {
  // The E at 1024 ends block 1 in the upper-case letter, the case in which a fix on a real file
  // writes a note to "problem".
  const std::string content = Placed(Placed(EveryByteValue(2048), 10, "E:"), 1024, "E");
  WriteBytes(kDatabase, content);
  ProgramState state;
  BlockPreview preview;
  preview.Open(kDatabase, state.block);
  EXPECT_EQ(preview.Length(), 2048);
  // Set by hand because the block loop is not used here; FixBlock takes the number of the block to
  // write from the state.
  state.blockNumber = 1;
  preview.ReadBlock(1);
  DriveReferences found;
  FindDriveReferences(state.block, 'E', found);
  FixBlock(state, preview, found, {});
  EXPECT_EQ(std::string(state.block.begin(), state.block.end()),
            Placed(content, 10, "F:").substr(0, 1024));
  EXPECT_EQ(state.changesNormal, 1.0f);
  EXPECT_FALSE(preview.AtEnd());
  preview.Close();
  EXPECT_EQ(ReadBytes(kDatabase), content);
  EXPECT_EQ(SystemCallCountsOf(kDatabase).writes, 0);
  EXPECT_FALSE(std::filesystem::exists("problem")) << "the block ends in E, and no note";
  EXPECT_TRUE(CurrentRun().missingDatabase.View().empty());
}

struct PassCase {
  const char* name;
  std::string content;
  DriveLetters letters;
};

class PreviewAgainstPassTest : public BlockPreviewTest,
                               public testing::WithParamInterface<PassCase> {};

// The preview and the pass over the same bytes end with the same state, block in hand
// included; only the pass has written.
TEST_P(PreviewAgainstPassTest, EndsWithThePasssCountersAndBlock) {
  const PassCase& c = GetParam();
  WriteBytes(kDatabase, c.content);
  // The preview has to come first: the pass replaces the references in the file, and a preview
  // after it would find other bytes.
  const ProgramState preview = Convert<BlockPreview>(c.letters);
  EXPECT_EQ(ReadBytes(kDatabase), c.content);
  EXPECT_EQ(SystemCallCountsOf(kDatabase).writes, 0);
  const ProgramState pass = Convert<BlockFile>(c.letters);
  // The counts were still at zero after the preview, so these writes are the pass's own.
  EXPECT_GT(SystemCallCountsOf(kDatabase).writes, 0);
  EXPECT_EQ(preview.blockNumber, pass.blockNumber);
  EXPECT_EQ(preview.changesNormal, pass.changesNormal);
  EXPECT_EQ(preview.changesAdjust, pass.changesAdjust);
  EXPECT_EQ(preview.bytesDone, pass.bytesDone);
  EXPECT_EQ(preview.fileLength, pass.fileLength);
  EXPECT_EQ(preview.block, pass.block);
}

// A pair placed at 1024 is cut: its letter ends block 1 and its colon begins block 2. In CutPairs
// the "d:" at 2048 is cut as well, but is not of the letter sought by default, E.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewAgainstPassTest,
    testing::Values(
        // The write-back of the short last block is followed by one more read.
        PassCase{"ShortLastBlockWrittenBack", Placed(EveryByteValue(1500), 1400, "e:"), {}},
        PassCase{"CutPairs", Placed(Placed(EveryByteValue(3072), 1024, "E:"), 2048, "d:"), {}},
        PassCase{"CutPairOfAnotherLetter",
                 Placed(Placed(EveryByteValue(2100), 1024, "d:"), 2090, "D:"),
                 {'D', 'E'}},
        PassCase{"WholeBlocksOnly", Placed(EveryByteValue(2048), 7, "E:E:e:"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockPreviewTest, MissingDatabaseReadsAsAnEmptyOneAndIsNotCreated) {
  const ProgramState state = Convert<BlockPreview>();
  EXPECT_EQ(state.blockNumber, 2.0f);
  EXPECT_EQ(state.fileLength, 0.0f);
  EXPECT_EQ(state.block, Block{});
  EXPECT_FALSE(std::filesystem::exists(kDatabase));
  // The name is kept in the run where BlockFile would have created an empty file.
  EXPECT_EQ(CurrentRun().missingDatabase.View(), kDatabase);
  EXPECT_FALSE(CurrentRun().createdMissingDatabase);
}

}  // namespace
}  // namespace fdbutil
