#pragma once
// The fuzz check of NumericValue against the standard library's number reading.

#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Reads the input, and texts made from it, with NumericValue, and checks the values against
// std::from_chars and plain integer arithmetic. Empty when all agree, else the first
// disagreement.
std::string CheckNumericValue(std::span<const std::uint8_t> input);

}  // namespace fdbutil::fuzz
