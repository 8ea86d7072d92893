#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Stores the input as allfiles.dat in a scratch directory of this process (on /dev/shm when
// there is one), runs the pass's block loop over it with HasDriveReference and FixBlock, and
// checks every block, the writes, the notes and the file against a plain reference
// conversion. Empty when all agree, else the first disagreement.
std::string CheckBlockRewrite(std::span<const std::uint8_t> input);

}  // namespace fdbutil::fuzz
