#pragma once
// The codes of one row of the screen model as bytes, for the tests to compare rows as text.

#include <string>

#include "console/screen.h"

namespace fdbutil {

inline std::string RowCodes(const Screen& screen, int row) {
  std::string codes;
  for (int column = 1; column <= Screen::kColumns; ++column) {
    codes.push_back(static_cast<char>(screen.At(row, column).code));
  }
  return codes;
}

}  // namespace fdbutil
