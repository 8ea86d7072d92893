#pragma once
// The block rewrite: every drive reference in a block, or cut by the boundary between two,
// becomes F:, and the note of an E at a block's end.

#include <array>
#include <cstddef>
#include <cstdint>

#include "conversion/block_file.h"
#include "state/program_state.h"

namespace fdbutil {

// The drive references ("E:" or "e:" wholly inside a block) of one block, from left to
// right: the 1-based position of the letter of each, which is also the 0-based position of
// its colon. A block holds at most one in every two bytes.
struct DriveReferences {
  std::array<std::uint16_t, kBlockLength / 2> at;
  std::size_t count = 0;
};

// Finds every drive reference of the block in one pass over it, whose work does not depend on
// the bytes until a reference is found: a random block holds a colon or a letter E where no
// branch can guess it. With the vector instructions that every x86-64 processor has (SSE2),
// else in plain C++.
void FindDriveReferences(const Block& block, DriveReferences& found);
// The plain C++ form, for processors without them.
void FindDriveReferencesPortably(const Block& block, DriveReferences& found);

// Replaces the drive references `found` in `state.block` (at least one) by "F:", from left
// to right, and writes the block back as block `state.blockNumber` after each replacement.
// `file` is the open database whose buffer `state.block` is. Counts each change in
// `changesNormal` and leaves a note whenever an iteration finds the block ending in "E".
void FixBlock(ProgramState& state, BlockFile& file, const DriveReferences& found);

// Whether the block ends in "E" or "e": the first half of a drive reference that the
// boundary to the next block may cut. Inline, as the next one, for the pass's loop.
inline bool EndsInDriveLetter(const Block& block) {
  return block.back() == 'E' || block.back() == 'e';
}

// Whether the block begins with the colon that completes a drive reference cut by the
// boundary before it.
inline bool BeginsWithColon(const Block& block) {
  return block.front() == ':';
}

// Converts the drive reference cut by the end of the whole block `number`: its last byte
// becomes "F", written on its own, while `state.block` already holds the block after it.
// Counts the change in `changesAdjust`.
void FixCutPair(ProgramState& state, BlockFile& file, std::int32_t number);

// Rewrites the file "problem" with the one line "found an e at end".
void NoteProblem();

}  // namespace fdbutil
