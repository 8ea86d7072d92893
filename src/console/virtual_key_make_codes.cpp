#include "console/virtual_key_make_codes.h"

#include <array>
#include <utility>

namespace fdbutil {
namespace {

constexpr std::uint16_t kDigitKeys = 0x30;  // '0' to '9'
constexpr std::uint16_t kF1Key = 0x70;
constexpr std::array<std::uint16_t, 10> kDigitMakeCodes = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                                           0x06, 0x07, 0x08, 0x09, 0x0A};
// 0 to 9: Ins, End, Down, PgDn, Left, the middle key, Right, Home, Up, PgUp.
constexpr std::array<std::uint16_t, 10> kKeypadDigitMakeCodes = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                                 0x4C, 0x4D, 0x47, 0x48, 0x49};
constexpr std::array<std::uint16_t, 12> kFunctionKeyMakeCodes = {
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};

// The keys of the keypad and the block above the arrows, by their virtual-key codes.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 16> kOtherMakeCodes = {{
    {0x0C, 0x4C},  // the middle key of the keypad without Num Lock
    {0x21, 0x49},  // Page Up
    {0x22, 0x51},  // Page Down
    {0x23, 0x4F},  // End
    {0x24, 0x47},  // Home
    {0x25, 0x4B},  // Left
    {0x26, 0x48},  // Up
    {0x27, 0x4D},  // Right
    {0x28, 0x50},  // Down
    {0x2D, 0x52},  // Insert
    {0x2E, 0x53},  // Delete
    {0x6A, 0x37},  // keypad *
    {0x6B, 0x4E},  // keypad +
    {0x6D, 0x4A},  // keypad -
    {0x6E, 0x53},  // keypad .
    {0x6F, 0x35},  // keypad /
}};

}  // namespace

std::uint16_t MakeCodeOfVirtualKey(std::uint16_t virtualKey) {
  if (virtualKey >= kDigitKeys && virtualKey < kDigitKeys + kDigitMakeCodes.size()) {
    return kDigitMakeCodes[virtualKey - kDigitKeys];
  }
  if (virtualKey >= kFirstKeypadDigitKey && virtualKey <= kLastKeypadDigitKey) {
    return kKeypadDigitMakeCodes[virtualKey - kFirstKeypadDigitKey];
  }
  if (virtualKey >= kF1Key && virtualKey < kF1Key + kFunctionKeyMakeCodes.size()) {
    return kFunctionKeyMakeCodes[virtualKey - kF1Key];
  }
  for (const auto& [key, makeCode] : kOtherMakeCodes) {
    if (key == virtualKey) return makeCode;
  }
  return 0;
}

}  // namespace fdbutil
