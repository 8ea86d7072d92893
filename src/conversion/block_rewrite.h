#pragma once
// The block rewrite: every drive reference in a block, or cut by the boundary between two,
// takes the new drive letter, and the note of the old letter at a block's end.

#include <array>
#include <cstddef>
#include <cstdint>

#include "conversion/block_file.h"
#include "conversion/block_preview.h"
#include "failure/report.h"
#include "state/program_state.h"
#include "state/run_options.h"

namespace fdbutil {

// The drive references of one block (the drive letter in either case and a colon, wholly
// inside the block, such as "E:" or "e:"), from left to right: the 1-based position of the
// letter of each, which is also the 0-based position of its colon. A block holds at most one
// in every two bytes.
struct DriveReferences {
  std::array<std::uint16_t, kBlockLength / 2> at;
  std::size_t count = 0;
};

// Setting the bit 0x20 makes an upper-case letter into its lower case and leaves the lower
// case as it is, and no other byte becomes that letter by it.
inline constexpr std::uint8_t kLowerCaseBit = 0x20;

// Finds every drive reference of the upper-case `letter` in the block in one pass over it,
// whose work does not depend on the bytes until a reference is found: a random block holds a
// colon or the letter where no branch can guess it. With the vector instructions that every
// x86-64 processor has (SSE2), else in plain C++.
void FindDriveReferences(const Block& block, char letter, DriveReferences& found);
// The plain C++ form, for processors without them.
void FindDriveReferencesPortably(const Block& block, char letter, DriveReferences& found);

// The rewrite of a block and of a cut pair reads the block, and the rewrite of a block also its
// number, from the program-wide state (ProgramState), and leaves its counts, the place of its
// last change and whether it changed the block there.
//
// Replaces the drive references `found` in `state.block` (at least one) by the letter
// `letters.to` and the colon, from left to right, and writes the block back as block
// `state.blockNumber` after each replacement. `file` is the open database whose buffer
// `state.block` is. Counts each change in `changesNormal` and leaves a note whenever an
// iteration finds the block ending in the upper-case `letters.from`.
void FixBlock(ProgramState& state, BlockFile& file, const DriveReferences& found,
              DriveLetters letters);
// The same in a preview: every write and every count as the pass makes them, and no note.
void FixBlock(ProgramState& state, BlockPreview& file, const DriveReferences& found,
              DriveLetters letters);

// Whether the block ends in the upper-case `letter` or its lower case: the first half of a
// drive reference that the boundary to the next block may cut. Inline, as the next one, for
// the pass's loop.
inline bool EndsInDriveLetter(const Block& block, char letter) {
  return (block.back() | kLowerCaseBit) == (static_cast<std::uint8_t>(letter) | kLowerCaseBit);
}

// Whether the block begins with the colon that completes a drive reference cut by the
// boundary before it.
inline bool BeginsWithColon(const Block& block) {
  return block.front() == ':';
}

// Converts the drive reference cut by the end of the whole block `number`: its last byte
// becomes the letter `to`, written on its own, while `state.block` already holds the block
// after it. Counts the change in `changesAdjust`.
void FixCutPair(ProgramState& state, BlockFile& file, std::int32_t number, char to);
void FixCutPair(ProgramState& state, BlockPreview& file, std::int32_t number, char to);

// The note's line for a block that ends in the upper-case `letter`: "found an e at end" for E,
// and for any other letter the same words with that letter in lower case, after "a" or "an"
// as the name of the letter is spoken ("found a d at end", "found an f at end"). Built in
// storage of its own, as every note of a pass needs it.
using NoteText = FixedText<17>;
NoteText NoteLine(char letter);

// Rewrites the file "problem" with the one line of the letter.
void NoteProblem(char letter);

}  // namespace fdbutil
