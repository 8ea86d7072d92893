#pragma once
// The fuzz check of the pass's block loop against a plain reference conversion.

#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Stores the input as allfiles.dat in a scratch directory of its own (on /dev/shm when there
// is one), runs the pass's own block loop over it, and checks the entry test of every
// block, the reads, writes and notes, the counters and the files against a plain reference
// conversion. Empty when all agree, else the first disagreement.
std::string CheckBlockRewrite(std::span<const std::uint8_t> input);

}  // namespace fdbutil::fuzz
