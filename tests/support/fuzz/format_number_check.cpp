/*
 * Rebuilds a float from four bytes and, when the two formatters differ, reports the bit pattern
 * with both texts, so that the exact value can be reproduced.
 */
#include "support/fuzz/format_number_check.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "numbers/format_number.h"
#include "verify_format/reference_format.h"

namespace fdbutil::fuzz {

std::string CheckFormatNumber(std::span<const std::uint8_t> input) {
  if (input.size() != 4) return {};
  std::uint32_t bits = 0;
  // Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
  for (std::size_t i = 4; i-- > 0;) bits = bits << 8 | input[i];  // little-endian
  const auto value = std::bit_cast<float>(bits);
  if (!std::isfinite(value)) return {};
  const std::string actual = FormatNumber(value);
  const std::string expected = verify::ReferenceFormat(value);
  if (actual == expected) return {};
  // Two prefix characters, eight hex digits and the closing null.
  char pattern[11];
  std::snprintf(pattern, sizeof pattern, "0x%08X", bits);
  return std::string("FormatNumber of ") + pattern + " is \"" + actual + "\", the reference \"" +
         expected + "\"";
}

}  // namespace fdbutil::fuzz
