#pragma once
// The program-wide state: the texts, the block buffer and the single-precision variables.

#include <array>
#include <cstdint>
#include <string>

namespace fdbutil {

// A text is a byte string shown in code page 437; one byte is one character.
using Text = std::string;

inline constexpr int kBlockLength = 1024;
using Block = std::array<std::uint8_t, kBlockLength>;

// The program-wide variables. Every number is single precision on purpose: the counters,
// the bar arithmetic and the rounding of the report all depend on it.
struct ProgramState {
  // The text and the row of the line that CenterLine prints next; each screen sets both
  // before each call.
  Text lineText;
  float lineRow = 0;
  // The text of the key that WaitKey took last (empty while it waits) and its numeric value.
  // While the progress frame is drawn, `choice` takes the count of each frame-table pair
  // instead, and holds 999 afterwards.
  Text keyText;
  float choice = 0;
  // The character code of the frame-table pair being drawn; 999 once the frame is drawn.
  float frameCode = 0;
  // The buffer of the open database file itself. Each block is copied into it by the system
  // and searched, both far quicker at the start of a cache line than at an odd address.
  alignas(64) Block block{};
  // The 1-based number of the block in hand: 1 when a pass starts, one more after each block,
  // so that the report's TOTAL BLOCKS is the number of reads plus one.
  float blockNumber = 0;
  // The length of the database in bytes, taken when a pass starts.
  float fileLength = 0;
  // blockNumber times 1024 after each block, for the bar; a new pass starts from what the last
  // one left.
  float bytesDone = 0;
  // The changes that FixBlock made inside blocks, counted over every pass of the run.
  float changesNormal = 0;
  // The drive references cut by a block boundary that were converted, counted over every pass
  // of the run.
  float changesAdjust = 0;
  // The 1-based position of the first match that FixBlock's latest search found, 0 for none.
  float matchPos = 0;
  // 1 when the latest iteration of FixBlock changed the block, otherwise 0.
  float changedFlag = 0;
  // The length of the bar in cells, cut to 78, as UpdateProgressBar worked it out last: in a
  // pass, for the blocks where its cell count can change.
  float barLength = 0;
};

}  // namespace fdbutil
