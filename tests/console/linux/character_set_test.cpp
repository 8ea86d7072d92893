#include "console/linux/character_set.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_name.h"

namespace fdbutil {
namespace {

struct GlyphCase {
  const char* set;
  bool singleByte;
  int code;
  std::string bytes;
};

void PrintTo(const GlyphCase& c, std::ostream* out) {
  *out << c.set << " code " << c.code;
}

class CharacterSetGlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(CharacterSetGlyphTest, ShowsTheGlyphInTheSetOrItsLookAlike) {
  const GlyphCase& c = GetParam();
  const CharacterSet characters = CharacterSetNamed(c.set, c.singleByte);
  EXPECT_EQ(std::string(characters.glyphs.Of(static_cast<std::uint8_t>(c.code))), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, CharacterSetGlyphTest,
    testing::Values(
        // Latin-1 has none of the frame and bar characters, but the accented letters.
        GlyphCase{"ISO-8859-1", true, 201, "+"}, GlyphCase{"ISO-8859-1", true, 205, "-"},
        GlyphCase{"ISO-8859-1", true, 207, "+"}, GlyphCase{"ISO-8859-1", true, 186, "|"},
        GlyphCase{"ISO-8859-1", true, 178, "#"}, GlyphCase{"ISO-8859-1", true, 176, "."},
        GlyphCase{"ISO-8859-1", true, 130, "\xe9"}, GlyphCase{"ISO-8859-1", true, 255, "\xa0"},
        GlyphCase{"ISO-8859-1", true, 'A', "A"},
        // KOI8-R has the double lines, but its shades lie in 0x80-0x9F.
        GlyphCase{"KOI8-R", true, 201, "\xa5"}, GlyphCase{"KOI8-R", true, 205, "\xa0"},
        GlyphCase{"KOI8-R", true, 207, "\xb9"}, GlyphCase{"KOI8-R", true, 186, "\xa1"},
        GlyphCase{"KOI8-R", true, 178, "#"}, GlyphCase{"KOI8-R", true, 176, "."},
        // CP1252 keeps letters in 0x80-0x9F: they are not sent either.
        GlyphCase{"CP1252", true, 159, "f"}, GlyphCase{"CP1252", true, 130, "\xe9"},
        // In a multi-byte set every glyph beyond ASCII takes two bytes or more, and shows
        // two cells wide on the terminals that use it.
        GlyphCase{"GB18030", false, 201, "+"}, GlyphCase{"EUC-JP", false, 130, "e"},
        // UTF-8, and the C locale's ASCII, keep UTF-8.
        GlyphCase{"UTF-8", false, 201, "\u2554"}, GlyphCase{"ANSI_X3.4-1968", true, 201, "\u2554"},
        GlyphCase{"utf8", false, 176, "\u2591"},
        // A set unknown to iconv gets look-alikes.
        GlyphCase{"NO-SUCH-SET", true, 201, "+"}, GlyphCase{"NO-SUCH-SET", true, 130, "e"}),
    [](const testing::TestParamInfo<GlyphCase>& info) {
      return NameSafe(info.param.set) + "_Code" + std::to_string(info.param.code);
    });

TEST(CharacterSetTest, NeverSendsControlBytesInAnySet) {
  const char* const kSets[] = {
      "ISO-8859-1", "ISO-8859-2", "ISO-8859-5",  "ISO-8859-7", "ISO-8859-15", "KOI8-R",
      "KOI8-U",     "CP1250",     "CP1251",      "CP1252",     "CP1255",      "TIS-620",
      "VISCII",     "ARMSCII-8",  "GEORGIAN-PS", "PT154",      "IBM437",      "IBM850",
      "GB18030",    "EUC-JP",     "BIG5",        "EUC-KR",
  };
  for (const char* set : kSets) {
    const CharacterSet characters = CharacterSetNamed(set, true);
    for (int code = 0; code < 256; ++code) {
      const std::string_view glyph = characters.glyphs.Of(static_cast<std::uint8_t>(code));
      ASSERT_EQ(glyph.size(), 1u) << set << " code " << code;
      const auto byte = static_cast<unsigned char>(glyph[0]);
      EXPECT_TRUE((byte >= 0x20 && byte <= 0x7E) || byte >= 0xA0)
          << set << " code " << code << " as " << int{byte};
    }
  }
}

TEST(CharacterSetTest, TypedBytesOfASingleByteSetAreItsCharacters) {
  const TypedCharacters latin1 = CharacterSetNamed("ISO-8859-1", true).typed;
  EXPECT_EQ(latin1.form, TypedCharacters::Form::kSingleByte);
  EXPECT_EQ(latin1.codes[0xE9 - 0x80], 130);  // é
  EXPECT_EQ(latin1.codes[0xB1 - 0x80], 241);  // ±
  EXPECT_EQ(latin1.codes[0x85 - 0x80], 0);    // a C1 control code: no key
  EXPECT_EQ(latin1.codes[0xA9 - 0x80], 0);    // ©, which the code page lacks

  const TypedCharacters koi8 = CharacterSetNamed("KOI8-R", true).typed;
  EXPECT_EQ(koi8.codes[0xA5 - 0x80], 201);  // ╔
  EXPECT_EQ(koi8.codes[0xC1 - 0x80], 0);    // Cyrillic а
}

TEST(CharacterSetTest, TypedFormFollowsTheSet) {
  EXPECT_EQ(CharacterSetNamed("UTF-8", false).typed.form, TypedCharacters::Form::kUtf8);
  EXPECT_EQ(CharacterSetNamed("ANSI_X3.4-1968", true).typed.form, TypedCharacters::Form::kUtf8);
  EXPECT_EQ(CharacterSetNamed("GB18030", false).typed.form, TypedCharacters::Form::kMultiByte);
  EXPECT_EQ(CharacterSetNamed("NO-SUCH-SET", true).typed.form, TypedCharacters::Form::kSingleByte);
}

}  // namespace
}  // namespace fdbutil
