#pragma once
// The fuzz check of FormatNumber against the independent reference formulation.

#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Takes a 4-byte input as the little-endian bit pattern of a float and compares FormatNumber with
// the reference formulation. Other lengths and values that are not finite pass unchecked. Empty
// when both agree, else both texts.
std::string CheckFormatNumber(std::span<const std::uint8_t> input);

}  // namespace fdbutil::fuzz
