#pragma once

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
  Text lineText;
  float lineRow = 0;
  Text keyText;
  float choice = 0;
  float frameCode = 0;
  // The buffer of the open database file itself. Each block is copied into it by the system
  // and searched, both far quicker at the start of a cache line than at an odd address.
  alignas(64) Block block{};
  float blockNumber = 0;
  float fileLength = 0;
  float bytesDone = 0;
  float changesNormal = 0;
  float changesAdjust = 0;
  float matchPos = 0;
  float changedFlag = 0;
  float barLength = 0;
};

}  // namespace fdbutil
