/*
 * Decodes the frame table number by number and turns a pair of count and character code into a run
 * of that character.
 */
#include "conversion/frame_table.h"

#include "failure/report.h"
#include "numbers/float_exceptions.h"
#include "numbers/numeric_value.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {

float FrameTableReader::Read(CodeLocation where) {
  if (line_ >= kFrameTable.size()) Raise(FailureCode::kOutOfData, where);
  const std::string_view line = kFrameTable[line_];
  const std::size_t comma = line.find(',', offset_);
  std::string_view item = line.substr(offset_);
  if (comma == std::string_view::npos) {
    ++line_;
    offset_ = 0;
  } else {
    // The comma's position counts from the start of the line, the item from offset_: for the first
    // line's second number, 5 - 3 leaves "32".
    item = item.substr(0, comma - offset_);
    offset_ = comma + 1;
  }
  return StoreSingle(NumericValue(item), where);
}

Text PairText(float count, float code, CodeLocation where) {
  const int copies = RoundToInteger(count, where);
  const int character = RoundToInteger(code, where);
  // Checked before the casts, as a negative count would become a huge size.
  if (copies < 0 || character < 0 || character > 255) {
    Raise(FailureCode::kIllegalFunctionCall, where);
  }
  return Text(static_cast<std::size_t>(copies), static_cast<char>(character));
}

}  // namespace fdbutil
