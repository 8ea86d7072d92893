#include "conversion/block_rewrite.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "conversion/note_file.h"
#include "numbers/float_exceptions.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {
namespace {

constexpr std::string_view kReplacement = "F:";

bool IsLetterE(std::uint8_t byte) {
  return byte == 'E' || byte == 'e';
}

// The 1-based position of the first drive reference at `from` or later, 0 if there is none.
// It looks for the colon first: in most data a colon is far rarer than either letter, and
// memchr passes over the bytes in between many at a time. Every block of a pass is searched.
std::size_t FindDriveReference(const Block& block, std::size_t from) {
  for (std::size_t colon = from; colon < block.size(); ++colon) {
    const void* found = std::memchr(&block[colon], ':', block.size() - colon);
    if (found == nullptr) return 0;
    colon = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - block.data());
    if (IsLetterE(block[colon - 1])) return colon;
  }
  return 0;
}

}  // namespace

bool HasDriveReference(const Block& block) {
  return FindDriveReference(block, 1) != 0;
}

void FixBlock(ProgramState& state, BlockFile& file) {
  // Every pair before the last match was no match, and the "F:" put there cannot make one
  // with its neighbours, so each search may go on behind the previous match.
  std::size_t searchFrom = 1;
  // The block number stays the same for every write of the block: converted at the first.
  std::optional<std::int32_t> number;
  do {
    if (state.block.back() == 'E') NoteProblem();
    const std::size_t match = FindDriveReference(state.block, searchFrom);
    state.matchPos = static_cast<float>(match);
    state.changedFlag = 0;
    if (match > 0) {
      // The block is the file's buffer: the two bytes changed in place are the new text.
      std::copy(kReplacement.begin(), kReplacement.end(), state.block.begin() + (match - 1));
      if (!number) number = RoundToLong(state.blockNumber);
      file.WriteBlock(*number);
      state.changesNormal = StoreSingle(static_cast<long double>(state.changesNormal) + 1);
      state.changedFlag = 1;
      searchFrom = match + 2;
    }
  } while (state.changedFlag == 1);
}

bool EndsInDriveLetter(const Block& block) {
  return IsLetterE(block.back());
}

bool BeginsWithColon(const Block& block) {
  return block.front() == ':';
}

void FixCutPair(ProgramState& state, BlockFile& file, std::int32_t number) {
  file.WriteLastByte(number, kReplacement.front());
  state.changesAdjust = StoreSingle(static_cast<long double>(state.changesAdjust) + 1);
}

void NoteProblem() {
  NoteFile note;
  note.Open("problem");
  note.WriteLine("found an e at end");
  note.Close();
}

}  // namespace fdbutil
