/*
 * Checks the code page 437 conversions: from a code to its UTF-8 glyph, from a code to an ASCII
 * look-alike, and from a typed Unicode character back to its code. The way back is narrower than
 * the way out: code 1 shows as U+263A, but U+263A gives no code.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace fdbutil {
namespace {

struct GlyphCase {
  int code;
  const char* utf8;
};

class Cp437GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437GlyphTest, ShowsTheCodePageGlyph) {
  // Wrapping the result in std::string makes the comparison go by content, not by address.
  EXPECT_EQ(std::string(Cp437Utf8(static_cast<std::uint8_t>(GetParam().code))), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cp437GlyphTest,
    testing::Values(GlyphCase{0, " "}, GlyphCase{1, "\u263A"}, GlyphCase{31, "\u25BC"},
                    GlyphCase{32, " "}, GlyphCase{65, "A"}, GlyphCase{126, "~"},
                    GlyphCase{127, "\u2302"}, GlyphCase{128, "\u00C7"}, GlyphCase{176, "\u2591"},
                    GlyphCase{178, "\u2593"}, GlyphCase{186, "\u2551"}, GlyphCase{187, "\u2557"},
                    GlyphCase{188, "\u255D"}, GlyphCase{200, "\u255A"}, GlyphCase{201, "\u2554"},
                    GlyphCase{205, "\u2550"}, GlyphCase{207, "\u2567"}, GlyphCase{255, "\u00A0"}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST(Cp437LookAlike, FrameAndBarLookAlikesAndPrintableAsciiForEveryCode) {
  const std::pair<int, char> kProgramCharacters[] = {
      {176, '.'}, {178, '#'}, {186, '|'}, {187, '+'}, {188, '+'},
      {200, '+'}, {201, '+'}, {205, '-'}, {207, '+'},
  };
  for (const auto& [code, lookAlike] : kProgramCharacters) {
    EXPECT_EQ(Cp437LookAlike(code), lookAlike) << code;
  }
  EXPECT_EQ(Cp437LookAlike(130), 'e');  // an accented letter shows as its letter
  EXPECT_EQ(Cp437LookAlike(0), ' ');
  for (int code = 32; code < 127; ++code) EXPECT_EQ(Cp437LookAlike(code), code);
  // Control codes, 127 and the upper half have to give printable ASCII too, from the space (32) to
  // the tilde (126).
  for (int code = 0; code < 256; ++code) {
    const char lookAlike = Cp437LookAlike(code);
    EXPECT_TRUE(lookAlike >= ' ' && lookAlike <= '~') << code;
  }
}

TEST(Cp437FromUnicode, TypedCharactersFindTheirCode) {
  // A round trip through the table: code 130 is U+00E9, which has to give 130 again. It can hold
  // only while the 128 entries differ from each other, since one character cannot lead back to two
  // codes.
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(Cp437FromUnicode(kCp437ToUnicode[code]), code) << code;
  }
  for (int code = 32; code < 127; ++code) EXPECT_EQ(Cp437FromUnicode(code), code);
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), std::nullopt);  // the euro sign has no code
  EXPECT_EQ(Cp437FromUnicode(U'\u263A'), std::nullopt);  // pictures of control codes are not typed
}

}  // namespace
}  // namespace fdbutil
