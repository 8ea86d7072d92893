#include "console/console_keys.h"

#include <cstdint>
#include <string>

#include "console/cp437.h"
#include "console/virtual_key_make_codes.h"

namespace fdbutil {
namespace {

constexpr unsigned char kEsc = 0x1B;
// The console names keys by their make codes; the PC gives F11 and F12 codes of their own.
constexpr std::uint16_t kEscMakeCode = 0x01;
constexpr std::uint16_t kF11MakeCode = 0x57;
constexpr std::uint16_t kF12MakeCode = 0x58;
constexpr unsigned char kF11 = 133;
constexpr unsigned char kF12 = 134;
constexpr unsigned char kShiftTab = 15;
constexpr std::uint16_t kEscapeKey = 0x1B;
constexpr std::uint16_t kAltKey = 0x12;
constexpr std::uint16_t kBreakKey = 0x03;

// Keys that a terminal sends nothing for: the modifiers, the locks, Pause and the Windows
// keys. The console reports them as keys of their own.
bool SendsNothing(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case 0x10:  // Shift
    case 0x11:  // Ctrl
    case kAltKey:
    case 0x13:  // Pause
    case 0x14:  // Caps Lock
    case 0x5B:  // left Windows key
    case 0x5C:  // right Windows key
    case 0x90:  // Num Lock
    case 0x91:  // Scroll Lock
    case 0xA0:  // left and right Shift, Ctrl and Alt, where they come apart
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:
      return true;
    default:
      return false;
  }
}

bool IsHighSurrogate(char16_t character) {
  return character >= 0xD800 && character <= 0xDBFF;
}

// A key without a character, by its make code.
DecodedKey ScanCodeKey(std::uint16_t makeCode) {
  constexpr std::uint16_t kLastMakeCode = 0x7F;
  if (makeCode == 0 || makeCode > kLastMakeCode) return DroppedKey();
  if (makeCode == kF11MakeCode) return ScanKey(kF11);
  if (makeCode == kF12MakeCode) return ScanKey(kF12);
  return ScanKey(static_cast<unsigned char>(makeCode));
}

// The make code of the event, or where the console gave none, the one of its virtual key.
std::uint16_t MakeCodeOf(const ConsoleKeyEvent& event) {
  return event.scanCode != 0 ? event.scanCode : MakeCodeOfVirtualKey(event.virtualKey);
}

// Held Alt and the digits of the keypad compose a character, which the console gives with
// the key-up of Alt; the digits themselves give no key.
bool ComposesACharacter(const ConsoleKeyEvent& event) {
  return event.alt && !event.control && event.character == 0 &&
         event.virtualKey >= kFirstKeypadDigitKey && event.virtualKey <= kLastKeypadDigitKey;
}

bool BringsTheComposedCharacter(const ConsoleKeyEvent& event) {
  return !event.down && event.virtualKey == kAltKey && event.character != 0;
}

// A typed character, as its bytes on a UTF-8 terminal give it.
std::optional<DecodedKey> CharacterKeyOf(char16_t character) {
  if (character < 0x80) return PlainByteKey(static_cast<unsigned char>(character));
  if (IsHighSurrogate(character)) return std::nullopt;
  const std::optional<std::uint8_t> code = Cp437FromUnicode(character);
  return code ? CharacterKey(*code) : DroppedKey();
}

}  // namespace

std::optional<DecodedKey> KeyTextOf(const ConsoleKeyEvent& event) {
  if (BringsTheComposedCharacter(event)) return CharacterKeyOf(event.character);
  if (!event.down || SendsNothing(event.virtualKey) || ComposesACharacter(event)) {
    return std::nullopt;
  }
  // Ctrl-Break, where the console passes it on as a key (Wine's window does): the PC takes
  // it from the keyboard and drops it.
  if (event.virtualKey == kBreakKey) return DroppedKey();
  const char16_t character = event.character;
  // Wine reports Esc without its character.
  if (event.virtualKey == kEscapeKey || (character == 0 && event.scanCode == kEscMakeCode)) {
    return CharacterKey(kEsc);
  }
  if (character == 0) return ScanCodeKey(MakeCodeOf(event));
  // What terminals send for these: CSI Z, and the byte 0.
  if (character == u'\t' && event.shift) return ScanKey(kShiftTab);
  if (character == u' ' && event.control && !event.alt) return PlainByteKey(0);
  // Alt, as a terminal's Esc prefix gives it. Ctrl with Alt is AltGr, which types the
  // character, unless that is a control code: Wine gives Alt-Backspace so.
  const bool controlCode = character < 0x20 || character == 0x7F;
  if (event.alt && (!event.control || controlCode) && character < 0x80) {
    if (const auto scanCode = AltKeyScanCode(static_cast<unsigned char>(character))) {
      return ScanKey(*scanCode);
    }
  }
  return CharacterKeyOf(character);
}

}  // namespace fdbutil
