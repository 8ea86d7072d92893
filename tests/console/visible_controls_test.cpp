/*
 * Checks that control characters in a text come out as visible ASCII while printable bytes pass
 * unchanged, with the encoding deciding which bytes from 0x80 up count as controls.
 */
#include "console/visible_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fdbutil {
namespace {

struct ShownCase {
  // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
  // underscores.
  std::string_view name;
  // Built with an explicit length where the text holds a NUL, which would otherwise end it.
  std::string text;
  // Decides how C2 9B reads: one C1 character if true, both bytes escaped; a printable C2 before a
  // control if false, only 9B escaped.
  bool utf8;
  std::string_view shown;
};

class VisibleControlsTest : public testing::TestWithParam<ShownCase> {};

// Caret forms flip bit 0x40: 0x1B gives 0x5B, shown as ^[, and 0x7F gives 0x3F, shown as ^?.
TEST_P(VisibleControlsTest, ShowsWhatATerminalWouldObey) {
  EXPECT_EQ(WithControlsShown(GetParam().text, GetParam().utf8), GetParam().shown);
}

// Literals with 2J after \x9b are split because a hex escape would take the 2 as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, VisibleControlsTest,
    testing::Values(
        ShownCase{"PlainTextAsItIs", "8087 off", true, "8087 off"},
        ShownCase{"PrintableLatin1AsItIs", "caf\xE9 \xA0\xFF", false, "caf\xE9 \xA0\xFF"},
        ShownCase{"Utf8LettersAsTheyAre", "caf\xC3\xA9 \xC2\xA0", true, "caf\xC3\xA9 \xC2\xA0"},
        ShownCase{"Escape", "\x1b[2J", true, "^[[2J"},
        ShownCase{"WindowTitle", "\x1b]2;owned\x07", true, "^[]2;owned^G"},
        ShownCase{"Clipboard", "\x1b]52;c;b3duZWQ=\x07", true, "^[]52;c;b3duZWQ=^G"},
        ShownCase{"MouseReports", "\x1b[?1000h", true, "^[[?1000h"},
        ShownCase{"Bell", "\a", true, "^G"},
        ShownCase{"FirstAndLastC0", std::string("\0\x1f", 2), true, "^@^_"},
        ShownCase{"LineEndsToo", "a\r\nb\tc", true, "a^M^Jb^Ic"},
        ShownCase{"Delete", "\x7f", true, "^?"},
        ShownCase{"C1BytesOnAnEightBitTerminal",
                  "\x9b"
                  "2J\x80\x9d",
                  false, "\\x9B2J\\x80\\x9D"},
        ShownCase{"C1CharactersInUtf8",
                  "\xC2\x9b"
                  "2J\xC2\x80",
                  true, "\\xC2\\x9B2J\\xC2\\x80"},
        // In UTF-8 a lone byte from 0x80 up is no character, and no terminal obeys it.
        ShownCase{"LoneHighBytesInUtf8", "\x9b\xC2", true, "\x9b\xC2"},
        ShownCase{"Utf8FormOfC1OnAnEightBitTerminal", "\xC2\x9b", false, "\xC2\\x9B"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fdbutil
