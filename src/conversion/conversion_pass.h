#pragma once
// The conversion pass: the blocks of the database, the progress bar and the report.

#include "console/text_console.h"
#include "state/program_state.h"
#include "state/run_options.h"

namespace fdbutil {

class BlockFile;
class BlockPreview;

// The pass keeps its block, its counters and its bar in the program-wide state (ProgramState),
// under the names of its fields, not in arguments of its own.
//
// One pass over allfiles.dat: every drive reference of the options' letter becomes their new
// letter (E: or e: becomes F: without options), block by block, also where a block boundary
// cuts it, while the progress bar grows; then the report of the counters and a key to return
// to the menu. When the options ask for a backup, the database is backed up first, as it is
// before the pass. When they ask for a dry run, the pass is a preview that reads the database
// as the pass would and writes nothing, and its report says so. False when the input ends instead
// of the key after the report: the caller ends the run.
[[nodiscard]] bool ConversionPass(ProgramState& state, TextConsole& console,
                                  const RunOptions& options);

// The blocks of the pass over the open database, from block 1 to the end: the progress
// frame, then each block read, fixed when it holds a drive reference of `letters.from` or
// completes one that the block before began, and the bar grown.
void ConvertBlocks(ProgramState& state, TextConsole& console, BlockFile& database,
                   DriveLetters letters);
// The same in a preview: the same reads, counters and bar, and no write.
void ConvertBlocks(ProgramState& state, TextConsole& console, BlockPreview& database,
                   DriveLetters letters);

}  // namespace fdbutil
