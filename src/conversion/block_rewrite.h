#pragma once
// The block rewrite: every drive reference in a block becomes F:, and the note of an E at its end.

#include "conversion/block_file.h"
#include "state/program_state.h"

namespace fdbutil {

// Whether the block holds a drive reference: "E:" or "e:" wholly inside it.
bool HasDriveReference(const Block& block);

// Replaces every drive reference in `state.block` by "F:", from left to right, and writes
// the block back as block `state.blockNumber` after each replacement. `file` is the open
// database whose buffer `state.block` is. Counts each change in `changesNormal` and leaves
// a note whenever an iteration finds the block ending in "E".
void FixBlock(ProgramState& state, BlockFile& file);

// Rewrites the file "problem" with the one line "found an e at end".
void NoteProblem();

}  // namespace fdbutil
