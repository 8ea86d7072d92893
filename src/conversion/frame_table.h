#pragma once
// The frame table of the progress display, run-length coded, and its reader.

#include <array>
#include <cstddef>
#include <string_view>

#include "failure/report.h"
#include "state/program_state.h"

namespace fdbutil {

// Screen rows 11 to 14 of the progress display, run-length coded as (count, character code)
// pairs and ended by the pair (999, 999): the 0% to 100% scale, the frame's top border with
// its ticks, the light-shade bar track and the bottom border.
inline constexpr std::array<std::string_view, 4> kFrameTable = {
    " 1,32,1,48,1,37,17,32,1,50,1,53,1,37,16,32,1,53,1,48",
    " 1,37,15,32,1,55,1,53,1,37,16,32,1,49,2,48,1,37",
    " 1,201,1,207,19,205,1,207,18,205,1,207,17,205,1,207,19,205",
    " 1,207,1,187,1,186,78,176,1,186,1,200,78,205,1,188,999,999",
};

// The count of the pair that ends the table.
inline constexpr float kFrameTableEnd = 999;

// Reads the numbers of the frame table one after another, from the first line on. A number
// runs from behind the previous comma to the next comma or the end of its line and is read
// like NumericValue reads a text; at the end of a line reading goes on with the next line.
class FrameTableReader {
 public:
  // The next number as a single-precision value; past the last one, "Out of DATA".
  float Read(CodeLocation where = CodeLocation::Here());

 private:
  std::size_t line_ = 0;
  std::size_t offset_ = 0;
};

// What one pair draws: `count` copies of the character `code`. A count below 0 or a code
// outside 0 to 255 fails with "Illegal function call".
Text PairText(float count, float code, CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
