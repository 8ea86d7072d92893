/*
 * Runs a table of texts through WithControlsShown, each with the set that its high bytes belong
 * to, and compares the result with the text expected. Control bytes below 0x20 and the byte 0x7F
 * come out in caret form, high bytes that the set does not show as characters come out as a
 * backslash, an x and two upper-case hex digits, and the rest passes unchanged. One test body
 * serves the whole table, so a new case is a new row.
 */
#include "console/visible_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fdbutil {
namespace {

// `text` is a std::string because it may hold a zero byte: FirstAndLastC0 gives the length 2, or
// the literal would end at its first byte. The views point at literals, which last as long as the
// program.
struct ShownCase {
  std::string_view name;
  std::string text;
  HighBytes set;
  std::string_view shown;
};

class VisibleControlsTest : public testing::TestWithParam<ShownCase> {};

TEST_P(VisibleControlsTest, ShowsWhatATerminalWouldObey) {
  EXPECT_EQ(WithControlsShown(GetParam().text, GetParam().set), GetParam().shown);
}

constexpr HighBytes kUtf8 = HighBytes::kUtf8;
constexpr HighBytes kAscii = HighBytes::kAscii;
constexpr HighBytes kOther = HighBytes::kOther;

// The caret form is the byte with bit 0x40 flipped: 0x1B gives 0x5B, "[", and 0x7F gives 0x3F,
// "?". Literals are split behind \x9b where "2J" follows, since a hex escape takes in every hex
// digit after it and would read 9b2 as one value. The names become parts of test names, so they
// must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Table, VisibleControlsTest,
    testing::Values(
        ShownCase{"PlainTextAsItIs", "8087 off", kUtf8, "8087 off"},
        ShownCase{"PlainTextAsItIsInAscii", "8087 off", kAscii, "8087 off"},
        ShownCase{"PrintableLatin1AsItIs", "caf\xE9 \xA0\xFF", kOther, "caf\xE9 \xA0\xFF"},
        ShownCase{
            "Utf8LettersAsTheyAre",
            "caf\xC3\xA9 \xC2\xA0 \xE2\x95\x94 \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
            kUtf8,
            "caf\xC3\xA9 \xC2\xA0 \xE2\x95\x94 \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
        ShownCase{"Escape", "\x1b[2J", kUtf8, "^[[2J"},
        ShownCase{"WindowTitle", "\x1b]2;owned\x07", kUtf8, "^[]2;owned^G"},
        ShownCase{"Clipboard", "\x1b]52;c;b3duZWQ=\x07", kUtf8, "^[]52;c;b3duZWQ=^G"},
        ShownCase{"MouseReports", "\x1b[?1000h", kUtf8, "^[[?1000h"},
        ShownCase{"Bell", "\a", kUtf8, "^G"},
        ShownCase{"FirstAndLastC0", std::string("\0\x1f", 2), kUtf8, "^@^_"},
        ShownCase{"LineEndsToo", "a\r\nb\tc", kUtf8, "a^M^Jb^Ic"},
        ShownCase{"Delete", "\x7f", kUtf8, "^?"},
        ShownCase{"C0InEverySet", "\x1b\x7f", kOther, "^[^?"},
        ShownCase{"C1BytesOnAnEightBitTerminal",
                  "\x9b"
                  "2J\x80\x9d",
                  kOther, "\\x9B2J\\x80\\x9D"},
        ShownCase{"C1CharactersInUtf8",
                  "\xC2\x9b"
                  "2J\xC2\x80\xC2\x9F",
                  kUtf8, "\\xC2\\x9B2J\\xC2\\x80\\xC2\\x9F"},
        // A byte that is no part of a valid sequence is no character: an 8-bit terminal that
        // the locale does not tell of would obey it.
        ShownCase{"LoneC1BytesInUtf8",
                  "\x9b"
                  "?1000h\x9c\x9d",
                  kUtf8, "\\x9B?1000h\\x9C\\x9D"},
        ShownCase{"LoneLeadBytesInUtf8", "\xC3 \xE2\x95 \xF0\x9F\x98", kUtf8,
                  "\\xC3 \\xE2\\x95 \\xF0\\x9F\\x98"},
        ShownCase{"SequenceCutShortAtTheEnd", "caf\xC3", kUtf8, "caf\\xC3"},
        ShownCase{"BytesThatLeadNoSequence", "\xC0\x9b\xC1\xBF\xF5\x80\xFF", kUtf8,
                  "\\xC0\\x9B\\xC1\\xBF\\xF5\\x80\\xFF"},
        ShownCase{"OverlongForms", "\xE0\x80\x9b\xF0\x80\x80\x9b", kUtf8,
                  "\\xE0\\x80\\x9B\\xF0\\x80\\x80\\x9B"},
        ShownCase{"Surrogate", "\xED\xA0\x80", kUtf8, "\\xED\\xA0\\x80"},
        ShownCase{"PastU10FFFF", "\xF4\x90\x80\x80", kUtf8, "\\xF4\\x90\\x80\\x80"},
        ShownCase{"EveryHighByteInAscii",
                  "caf\xC3\xA9 \x9b"
                  "2J \xA0\xFF",
                  kAscii, "caf\\xC3\\xA9 \\x9B2J \\xA0\\xFF"},
        ShownCase{"Utf8FormOfC1OnAnEightBitTerminal", "\xC2\x9b", kOther, "\xC2\\x9B"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fdbutil
