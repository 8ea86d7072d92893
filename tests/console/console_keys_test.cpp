#include "console/console_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/key_texts.h"

namespace fdbutil {
namespace {

using namespace std::string_literals;

using namespace key_texts;

// Virtual keys and make codes as the console reports them.
constexpr std::uint16_t kVkBreak = 0x03;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkAlt = 0x12;
constexpr std::uint16_t kVkCapsLock = 0x14;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkLeftWindows = 0x5B;
constexpr std::uint16_t kVkNumLock = 0x90;
constexpr std::uint16_t kVkLeftShift = 0xA0;
constexpr std::uint16_t kVkKeypad0 = 0x60;

// Makes a key press. The braces fill the event in the order down, virtual key, make code,
// character, and leave the modifier flags at their defaults for the wrappers below to set.
ConsoleKeyEvent Key(std::uint16_t virtualKey, std::uint16_t scanCode, char16_t character) {
  return {true, virtualKey, scanCode, character};
}
// Takes the event by value and returns the changed copy, so the wrappers nest:
// WithControl(WithAlt(Key(...))) gives one event with both flags set.
ConsoleKeyEvent Shifted(ConsoleKeyEvent event) {
  event.shift = true;
  return event;
}
ConsoleKeyEvent WithControl(ConsoleKeyEvent event) {
  event.control = true;
  return event;
}
ConsoleKeyEvent WithAlt(ConsoleKeyEvent event) {
  event.alt = true;
  return event;
}
// Only the down flag changes. The codes and the character stay, so a release still names its key
// and KeyTextOf has to tell it from a press by the flag.
ConsoleKeyEvent Released(ConsoleKeyEvent event) {
  event.down = false;
  return event;
}

// Alt held while the digits of the keypad are typed, each pressed and let go, then Alt let
// go: the console gives the composed character with that last event.
std::vector<ConsoleKeyEvent> AltKeypad(std::initializer_list<std::uint16_t> keypadKeys,
                                       char16_t composed) {
  std::vector<ConsoleKeyEvent> events = {WithAlt(Key(kVkAlt, 0x38, 0))};
  for (const std::uint16_t key : keypadKeys) {
    const ConsoleKeyEvent digit = WithAlt(Key(key, 0, 0));
    events.push_back(digit);
    events.push_back(Released(digit));
  }
  events.push_back(Released(Key(kVkAlt, 0x38, composed)));
  return events;
}

// Every key event of the table, in turn, as the keys they give.
std::vector<DecodedKey> KeysOf(const std::vector<ConsoleKeyEvent>& events) {
  // An event without a key adds nothing, so the list may be shorter than the events: press and
  // release of A give one entry.
  std::vector<DecodedKey> keys;
  for (const ConsoleKeyEvent& event : events) {
    if (std::optional<DecodedKey> key = KeyTextOf(event)) keys.push_back(*key);
  }
  return keys;
}

// What the Linux build makes of the bytes that a UTF-8 terminal sends for the same keys.
std::vector<DecodedKey> KeysOfTerminalBytes(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
  // The loop below passes true, which says that the input is quiet. Without it a single "\x1b"
  // would be held as the possible start of a sequence and the Esc cases would give no key.
  std::vector<DecodedKey> keys;
  while (std::optional<DecodedKey> key = decoder.Next(true)) keys.push_back(*key);
  return keys;
}

// A key pressed (and let go) on the console, the bytes that a terminal sends for it, and the
// key text they give.
struct KeyCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // letters, digits and underscores only.
  const char* name;
  std::vector<ConsoleKeyEvent> events;
  // A std::string because Ctrl-2 and Ctrl-Space send a zero byte: "\0"s has length 1, where a
  // plain C string would end up empty.
  std::string terminalBytes;
  std::vector<DecodedKey> keys;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << c.name;
}

const KeyCase kCases[] = {
    {"Letter", {Key('A', 0x1E, u'a'), Released(Key('A', 0x1E, u'a'))}, "a", {Char('a')}},
    {"ShiftedLetter",
     {Key(kVkShift, 0x2A, 0), Shifted(Key('A', 0x1E, u'A')), Released(Key(kVkShift, 0x2A, 0))},
     "A",
     {Char('A')}},
    {"Digit", {Key('1', 0x02, u'1')}, "1", {Char('1')}},
    {"NumpadDigit", {Key(0x61, 0x4F, u'1')}, "1", {Char('1')}},
    {"Enter", {Key(0x0D, 0x1C, u'\r')}, "\r", {Char(13)}},
    {"Backspace", {Key(0x08, 0x0E, u'\b')}, "\x7f", {Char(8)}},
    {"CtrlBackspace", {WithControl(Key(0x08, 0x0E, 0x7F))}, "\x7f", {Char(8)}},
    {"Tab", {Key(0x09, 0x0F, u'\t')}, "\t", {Char(9)}},
    {"ShiftTab", {Shifted(Key(0x09, 0x0F, u'\t'))}, "\x1b[Z", {Scan(15)}},
    {"CtrlC", {WithControl(Key('C', 0x2E, 0x03))}, "\x03", {Char(3)}},
    {"CtrlZ", {WithControl(Key('Z', 0x2C, 0x1A))}, "\x1a", {Char(26)}},
    {"Ctrl2", {WithControl(Key('2', 0x03, 0))}, "\0"s, {Scan(3)}},
    {"CtrlSpace", {WithControl(Key(' ', 0x39, u' '))}, "\0"s, {Scan(3)}},
    {"Esc", {Key(kVkEscape, 0x01, 0x1B)}, "\x1b", {Char(27)}},
    // Wine names Esc by its make code alone.
    {"EscWithoutCharacter", {Key(kVkEscape, 0x01, 0)}, "\x1b", {Char(27)}},
    {"EscByMakeCodeAlone", {Key(0, 0x01, 0)}, "\x1b", {Char(27)}},
    {"CtrlBracketIsEsc", {WithControl(Key(0xDB, 0x1A, 0x1B))}, "\x1b", {Char(27)}},
    {"F1", {Key(0x70, 0x3B, 0)}, "\x1bOP", {Scan(59)}},
    {"F10", {Key(0x79, 0x44, 0)}, "\x1b[21~", {Scan(68)}},
    {"F11", {Key(0x7A, 0x57, 0)}, "\x1b[23~", {Scan(133)}},
    {"F12", {Key(0x7B, 0x58, 0)}, "\x1b[24~", {Scan(134)}},
    {"ShiftF1", {Shifted(Key(0x70, 0x3B, 0))}, "\x1b[1;2P", {Scan(59)}},
    {"Up", {Key(0x26, 0x48, 0)}, "\x1b[A", {Scan(72)}},
    {"CtrlLeft", {WithControl(Key(0x25, 0x4B, 0))}, "\x1b[1;5D", {Scan(75)}},
    {"Home", {Key(0x24, 0x47, 0)}, "\x1b[H", {Scan(71)}},
    {"Delete", {Key(0x2E, 0x53, 0)}, "\x1b[3~", {Scan(83)}},
    {"PageDown", {Key(0x22, 0x51, 0)}, "\x1b[6~", {Scan(81)}},
    {"AltLetter",
     {Key(kVkAlt, 0x38, 0), WithAlt(Key('X', 0x2D, u'x')), Released(Key(kVkAlt, 0x38, 0))},
     "\x1bx",
     {Scan(45)}},
    {"AltShiftLetter", {Shifted(WithAlt(Key('Q', 0x10, u'Q')))}, "\x1bQ", {Scan(16)}},
    {"AltDigit",
     {WithAlt(Key('1', 0x02, u'1'))},
     "\x1b"
     "1",
     {Scan(120)}},
    {"AltZero",
     {WithAlt(Key('0', 0x0B, u'0'))},
     "\x1b"
     "0",
     {Scan(129)}},
    {"AltMinus", {WithAlt(Key(0xBD, 0x0C, u'-'))}, "\x1b-", {Scan(130)}},
    {"AltEnter", {WithAlt(Key(0x0D, 0x1C, u'\r'))}, "\x1b\r", {Scan(28)}},
    {"AltBackspace", {WithAlt(Key(0x08, 0x0E, u'\b'))}, "\x1b\x7f", {Scan(14)}},
    // Wine gives the bytes Esc, DEL as Ctrl-Alt-Backspace.
    {"AltBackspaceWithControl",
     {WithControl(WithAlt(Key(0x08, 0x0E, 0x7F)))},
     "\x1b\x7f",
     {Scan(14)}},
    {"AltSpaceIsSpace", {WithAlt(Key(' ', 0x39, u' '))}, "\x1b ", {Char(' ')}},
    {"AltUp", {WithAlt(Key(0x26, 0x48, 0))}, "\x1b[1;3A", {Scan(72)}},
    {"AltAccentedLetter", {WithAlt(Key(0, 0, u'\u00e9'))}, "\x1b\xc3\xa9", {Char(0x82)}},
    // AltGr comes as Ctrl with Alt, and types the character of the key.
    {"AltGrCharacter", {WithControl(WithAlt(Key('Q', 0x10, u'@')))}, "@", {Char('@')}},
    {"AccentedLetter", {Key(0, 0, u'\u00e9')}, "\xc3\xa9", {Char(0x82)}},
    {"FrameCharacter", {Key(0, 0, u'\u2554')}, "\xe2\x95\x94", {Char(0xC9)}},
    {"CharacterOutsideTheCodePage", {Key(0, 0, u'\u20ac')}, "\xe2\x82\xac", {kDropped}},
    // A character beyond the BMP comes in two events, one for each half.
    {"CharacterBeyondTheBmp",
     {Key(0, 0, 0xD83D), Key(0, 0, 0xDE00)},
     "\xf0\x9f\x98\x80",
     {kDropped}},
    // A console that makes its events from a terminal's bytes (ConPTY) or from keys that
    // programs send may leave the make code 0.
    {"UpWithoutMakeCode", {Key(0x26, 0, 0)}, "\x1b[A", {Scan(72)}},
    {"HomeWithoutMakeCode", {Key(0x24, 0, 0)}, "\x1b[H", {Scan(71)}},
    {"DeleteWithoutMakeCode", {Key(0x2E, 0, 0)}, "\x1b[3~", {Scan(83)}},
    {"F1WithoutMakeCode", {Key(0x70, 0, 0)}, "\x1bOP", {Scan(59)}},
    {"F12WithoutMakeCode", {Key(0x7B, 0, 0)}, "\x1b[24~", {Scan(134)}},
    {"Ctrl2WithoutMakeCode", {WithControl(Key('2', 0, 0))}, "\0"s, {Scan(3)}},
    {"LetterWithoutMakeCode", {Key('A', 0, u'a')}, "a", {Char('a')}},
    {"AltLetterWithoutMakeCode", {WithAlt(Key('X', 0, u'x'))}, "\x1bx", {Scan(45)}},
    // Alt with the keypad's 6 and 5 composes A, which a terminal sends as the letter.
    {"AltKeypadCharacter", AltKeypad({kVkKeypad0 + 6, kVkKeypad0 + 5}, u'A'), "A", {Char('A')}},
    {"AltKeypadFrameCharacter",
     AltKeypad({kVkKeypad0 + 2, kVkKeypad0 + 0, kVkKeypad0 + 1}, u'\u2554'),
     "\xe2\x95\x94",
     {Char(0xC9)}},
    {"ModifiersAndLocksAlone",
     {Key(kVkShift, 0x2A, 0), Key(kVkControl, 0x1D, 0), Key(kVkAlt, 0x38, 0),
      Key(kVkCapsLock, 0x3A, 0), Key(kVkNumLock, 0x45, 0), Key(kVkLeftWindows, 0x5B, 0),
      Key(kVkLeftShift, 0x2A, 0)},
     "",
     {}},
};

class ConsoleKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeyTest, GivesTheKeyText) {
  EXPECT_EQ(Describe(KeysOf(GetParam().events)), Describe(GetParam().keys));
}

// Compares the two paths with each other and not with the expected keys. If this fails while the
// test above passes, the difference lies in the decoder or in the bytes of the row.
TEST_P(ConsoleKeyTest, GivesWhatTheTerminalsBytesGive) {
  EXPECT_EQ(Describe(KeysOf(GetParam().events)),
            Describe(KeysOfTerminalBytes(GetParam().terminalBytes)));
}

INSTANTIATE_TEST_SUITE_P(ConsoleKeys, ConsoleKeyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           return std::string(info.param.name);
                         });

// Events that a terminal has no bytes for.
struct ConsoleOnlyCase {
  const char* name;
  ConsoleKeyEvent event;
  // Empty means that the event is no key at all, or not yet one. kDropped means that a key was
  // pressed but has no key text.
  std::optional<DecodedKey> key;
};

void PrintTo(const ConsoleOnlyCase& c, std::ostream* out) {
  *out << c.name;
}

const ConsoleOnlyCase kConsoleOnlyCases[] = {
    {"KeyLetGo", Released(Key('A', 0x1E, u'a')), std::nullopt},
    {"FirstHalfAlone", Key(0, 0, 0xD83D), std::nullopt},
    {"SecondHalfAlone", Key(0, 0, 0xDE00), kDropped},
    // Wine names Home and End neither by a character nor by a make code.
    {"UnnamedKey", Key(0, 0, 0), kDropped},
    {"MakeCodeOfAnExtendedSet", Key(0, 0xE048, 0), kDropped},
    {"KeyWithNeitherMakeCodeNorKnownVirtualKey", Key(0xE5, 0, 0), kDropped},
    {"AltLetGoWithoutACharacter", Released(Key(kVkAlt, 0x38, 0)), std::nullopt},
    // Composing, a digit of the keypad gives no key of its own.
    {"KeypadDigitHeldWithAlt", WithAlt(Key(kVkKeypad0 + 6, 0x4D, 0)), std::nullopt},
    // Wine's console window passes Ctrl-Break on as a key, with the make code of Pause.
    {"CtrlBreak", WithControl(Key(kVkBreak, 0x45, 0)), kDropped},
};

class ConsoleOnlyKeyTest : public testing::TestWithParam<ConsoleOnlyCase> {};

TEST_P(ConsoleOnlyKeyTest, GivesTheKeyOrNone) {
  const std::optional<DecodedKey> key = KeyTextOf(GetParam().event);
  // ASSERT ends the test here on a mismatch, so that below a key on one side guarantees one on the
  // other and both can be dereferenced.
  ASSERT_EQ(key.has_value(), GetParam().key.has_value());
  if (key) {
    EXPECT_EQ(Describe(*key), Describe(*GetParam().key));
  }
}

INSTANTIATE_TEST_SUITE_P(ConsoleKeys, ConsoleOnlyKeyTest, testing::ValuesIn(kConsoleOnlyCases),
                         [](const testing::TestParamInfo<ConsoleOnlyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fdbutil
