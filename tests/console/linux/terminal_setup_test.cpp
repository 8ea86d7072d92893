#include "console/terminal_setup.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/linux/character_set.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

// The character set as the C library gives it for the locale that the environment names.
CharacterSet LibraryCharacterSet() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return {};
  const std::string name = nl_langinfo(CODESET);
  const bool singleByte = MB_CUR_MAX == 1;
  std::setlocale(LC_CTYPE, "C");
  return CharacterSetNamed(name, singleByte);
}

void ExpectSameSet(const CharacterSet& found, const CharacterSet& expected) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(found.glyphs.Of(static_cast<std::uint8_t>(code)),
              expected.glyphs.Of(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
  EXPECT_EQ(found.typed.form, expected.typed.form);
  EXPECT_EQ(found.typed.codes, expected.typed.codes);
}

// The locale variables as a test sets them, and as they were before it afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;
  ~LocaleEnvironment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
  std::vector<std::optional<std::string>> saved_;
};

struct NameCase {
  const char* variable;
  const char* value;
};

class CharacterSetFromNameTest : public testing::TestWithParam<NameCase> {};

// The set comes from the locale's name alone where that tells it: the same as the library
// gives, for installed and for missing locales.
TEST_P(CharacterSetFromNameTest, IsTheSetThatTheLibraryGives) {
  const LocaleEnvironment environment;
  setenv(GetParam().variable, GetParam().value, 1);
  ExpectSameSet(DetectTerminalSetup().characters, LibraryCharacterSet());
}

INSTANTIATE_TEST_SUITE_P(
    Names, CharacterSetFromNameTest,
    testing::Values(NameCase{"LANG", ""}, NameCase{"LANG", "C"}, NameCase{"LC_ALL", "POSIX"},
                    NameCase{"LC_ALL", "C.UTF-8"}, NameCase{"LC_CTYPE", "C.utf8"},
                    NameCase{"LANG", "en_US.UTF-8"}, NameCase{"LANG", "xx_YY.utf8@euro"},
                    NameCase{"LC_ALL", "de_DE.UTF8"}, NameCase{"LANG", "en_US.ISO-8859-1"},
                    NameCase{"LANG", "en_US"}, NameCase{"LC_CTYPE", "ja_JP.ASCII"},
                    NameCase{"LANG", "ru_RU.KOI8-R"}, NameCase{"LANG", ".UTF-8"}),
    [](const auto& info) {
      std::string name = std::string(info.param.variable) + "_";
      for (const char c : std::string(info.param.value)) name += std::isalnum(c) ? c : '_';
      return name;
    });

struct HighBytesCase {
  const char* locale;
  HighBytes highBytes;
};

class HighBytesOfLocaleTest : public testing::TestWithParam<HighBytesCase> {};

// The C and POSIX locales take no byte from 0x80 up for a character, and so does a locale
// that is not installed, unless its name says UTF-8.
TEST_P(HighBytesOfLocaleTest, AreThoseOfTheLocalesSet) {
  const LocaleEnvironment environment;
  setenv("LC_ALL", GetParam().locale, 1);
  EXPECT_EQ(DetectTerminalSetup().characters.highBytes, GetParam().highBytes);
}

INSTANTIATE_TEST_SUITE_P(Names, HighBytesOfLocaleTest,
                         testing::Values(HighBytesCase{"", HighBytes::kAscii},
                                         HighBytesCase{"C", HighBytes::kAscii},
                                         HighBytesCase{"POSIX", HighBytes::kAscii},
                                         HighBytesCase{"ja_JP.ASCII", HighBytes::kAscii},
                                         HighBytesCase{"xx_XX", HighBytes::kAscii},
                                         HighBytesCase{"xx_XX.ISO-8859-1", HighBytes::kAscii},
                                         HighBytesCase{"C.UTF-8", HighBytes::kUtf8},
                                         HighBytesCase{"xx_YY.utf8@euro", HighBytes::kUtf8}),
                         [](const auto& info) {
                           std::string name = "Locale_";
                           for (const char c : std::string(info.param.locale))
                             name += std::isalnum(c) ? c : '_';
                           return name;
                         });

// LC_ALL comes before LC_CTYPE, and LC_CTYPE before LANG; an empty one counts as unset.
TEST(CharacterSetFromNameTest, TheFirstVariableSetNamesTheLocale) {
  const LocaleEnvironment environment;
  setenv("LC_ALL", "", 1);
  setenv("LC_CTYPE", "C.UTF-8", 1);
  setenv("LANG", "en_US.ISO-8859-1", 1);
  ExpectSameSet(DetectTerminalSetup().characters, LibraryCharacterSet());
}

// Locales from a folder of their own, through LOCPATH or a path: their set is read from
// the locale, also for one of another set built under a name that says UTF-8.
TEST(CharacterSetFromNameTest, ALocaleFromAFolderIsReadFromTheLocale) {
  const TemporaryDirectory directory;
  for (const char* name : {"xx_XX.ISO-8859-1", "xx_XX.UTF-8"}) {
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" +
                                (directory.path() / name).string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build " << name;
  }
  const LocaleEnvironment environment;
  setenv("LOCPATH", directory.path().c_str(), 1);
  setenv("LC_ALL", "xx_XX.ISO-8859-1", 1);
  const CharacterSet latin1 = DetectTerminalSetup().characters;
  EXPECT_EQ(latin1.typed.form, TypedCharacters::Form::kSingleByte);
  EXPECT_EQ(latin1.highBytes, HighBytes::kOther);
  ExpectSameSet(latin1, LibraryCharacterSet());
  setenv("LC_ALL", "xx_XX.UTF-8", 1);
  ExpectSameSet(DetectTerminalSetup().characters, LibraryCharacterSet());
  unsetenv("LOCPATH");
  setenv("LC_ALL", (directory.path() / "xx_XX.ISO-8859-1").c_str(), 1);
  ExpectSameSet(DetectTerminalSetup().characters, LibraryCharacterSet());
}

}  // namespace
}  // namespace fdbutil
