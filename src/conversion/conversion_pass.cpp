#include "conversion/conversion_pass.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "conversion/block_file.h"
#include "conversion/block_preview.h"
#include "conversion/block_rewrite.h"
#include "conversion/database_backup.h"
#include "conversion/note_file.h"
#include "conversion/pass_names.h"
#include "conversion/progress_display.h"
#include "numbers/float_exceptions.h"
#include "numbers/format_number.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {
namespace {

constexpr std::string_view kDatabaseName = "allfiles.dat";
constexpr float kPromptRow = 10;

// The number goes out as one text, so that the fit rule keeps it whole.
void PrintLabelledNumber(TextConsole& console, std::string_view label, float value) {
  console.PrintText(label, false);
  console.PrintText(FormatNumber(value), true);
}

// Whether the pass was a preview, whose report says that it wrote nothing.
enum class PassKind { kConversion, kPreview };

// In the colours that the bar left: yellow on blue.
bool ShowReport(ProgramState& state, TextConsole& console, PassKind kind) {
  console.ClearScreen();
  console.PrintText("    NORMAL END", true);
  PrintLabelledNumber(console, "    TOTAL BLOCKS =", state.blockNumber);
  PrintLabelledNumber(console, "    TOTAL CHANGES NORMAL = ", state.changesNormal);
  PrintLabelledNumber(console, "    TOTAL CHANGE WITH ADJUST = ", state.changesAdjust);
  if (kind == PassKind::kPreview) console.PrintText("    NOTHING WRITTEN: PREVIEW ONLY", true);
  state.lineRow = kPromptRow;
  state.lineText = "All done hit any key to continue.";
  CenterLine(state, console);
  return WaitKey(state, console);
}

// Reads the blocks until a short read finds the end; a block written back since is read
// once more. A drive reference cut by the boundary between two blocks shows only once the
// second one is read: its letter, the last byte of the block before, is converted then,
// before the block in hand is searched, so that a pass that stops at any point leaves every
// pair either converted or whole for the next pass to find.
//
// This loop runs once for every block of a pass, so what it calls for every block is kept to
// a few dozen instructions, inline where a call would cost more than the work: the read of the
// block and its writes, the search of it, the test of its last byte, the stored counters, the
// bar that does not move, and the safe point for signals. Comments elsewhere that speak of the
// pass's cost mean this loop; bench/ measures it.
template <class Database>
void ConvertEachBlock(ProgramState& state, TextConsole& console, Database& database,
                      DriveLetters letters) {
  state.blockNumber = 1;
  state.fileLength = StoreSingle(database.Length());
  PassProgress bar(state, console);
  // Whether the block before was whole and ends in the drive letter, in either case.
  bool letterBefore = false;
  DriveReferences found;
  while (!database.AtEnd()) {
    const std::int32_t number = RoundToLong(state.blockNumber);
    database.ReadBlock(number);
    const bool whole = !database.AtEnd();
    if (letterBefore && BeginsWithColon(state.block)) {
      FixCutPair(state, database, number - 1, letters.to);
    }
    FindDriveReferences(state.block, letters.from, found);
    if (found.count > 0) FixBlock(state, database, found, letters);
    letterBefore = whole && EndsInDriveLetter(state.block, letters.from);
    state.blockNumber = StoreSingle(static_cast<long double>(state.blockNumber) + 1);
    state.bytesDone = StoreSingle(static_cast<long double>(state.blockNumber) * kBlockLength);
    bar.Update();
  }
}

// A preview opens the database for reading only, never creates it, and writes nothing: no
// block, no note and no backup.
bool PreviewPass(ProgramState& state, TextConsole& console, DriveLetters letters) {
  BlockPreview database;
  database.Open(kDatabaseName, state.block);
  ConvertEachBlock(state, console, database, letters);
  database.Close();
  return ShowReport(state, console, PassKind::kPreview);
}

}  // namespace

void ConvertBlocks(ProgramState& state, TextConsole& console, BlockFile& database,
                   DriveLetters letters) {
  ConvertEachBlock(state, console, database, letters);
}

void ConvertBlocks(ProgramState& state, TextConsole& console, BlockPreview& database,
                   DriveLetters letters) {
  ConvertEachBlock(state, console, database, letters);
}

// The database and the note take their names from one listing of the folder, made now. The
// backup's names are read before the database's open, which creates a missing one: a backup
// that cannot be made then leaves the folder as it was.
bool ConversionPass(ProgramState& state, TextConsole& console, const RunOptions& options) {
  const PassNames names{kDatabaseName, kNoteName};
  if (options.dryRun) return PreviewPass(state, console, options.letters);
  std::optional<DatabaseBackup> backup;
  if (options.backup) backup.emplace(kDatabaseName);
  BlockFile database;
  database.Open(kDatabaseName, state.block);
  // Made from the open file, so that it holds exactly what this pass is about to convert.
  if (backup) backup->Make(database);
  ConvertBlocks(state, console, database, options.letters);
  database.Close();
  return ShowReport(state, console, PassKind::kConversion);
}

}  // namespace fdbutil
