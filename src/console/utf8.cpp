#include "console/utf8.h"

namespace fdbutil {

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::pair<unsigned char, unsigned char> Utf8ContinuationRange(unsigned char lead,
                                                              std::size_t index) {
  if (index == 1) {
    switch (lead) {
      case 0xE0:
        return {0xA0, 0xBF};
      case 0xED:
        return {0x80, 0x9F};
      case 0xF0:
        return {0x90, 0xBF};
      case 0xF4:
        return {0x80, 0x8F};
    }
  }
  return {0x80, 0xBF};
}

}  // namespace fdbutil
