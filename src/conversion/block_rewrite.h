#pragma once
// The block rewrite: every drive reference in a block, or cut by the boundary between two,
// becomes F:, and the note of an E at a block's end.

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

// Whether the block ends in "E" or "e": the first half of a drive reference that the
// boundary to the next block may cut.
bool EndsInDriveLetter(const Block& block);

// Whether the block begins with the colon that completes a drive reference cut by the
// boundary before it.
bool BeginsWithColon(const Block& block);

// Converts the drive reference cut by the end of the whole block `number`: its last byte
// becomes "F", written on its own, while `state.block` already holds the block after it.
// Counts the change in `changesAdjust`.
void FixCutPair(ProgramState& state, BlockFile& file, std::int32_t number);

// Rewrites the file "problem" with the one line "found an e at end".
void NoteProblem();

}  // namespace fdbutil
