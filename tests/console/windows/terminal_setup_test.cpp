#include "console/terminal_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/cp437.h"

namespace fdbutil {
namespace {

// The variables that speak of a POSIX terminal, as a test sets them, and as they were before
// it afterwards.
class TerminalEnvironment {
 public:
  TerminalEnvironment() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const char* value = std::getenv(kNames[i]);
      if (value != nullptr) saved_[i] = value;
    }
  }
  TerminalEnvironment(const TerminalEnvironment&) = delete;
  TerminalEnvironment& operator=(const TerminalEnvironment&) = delete;
  ~TerminalEnvironment() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      _putenv_s(kNames[i], saved_[i] ? saved_[i]->c_str() : "");
    }
  }

  static void Set(const char* name, const char* value) { _putenv_s(name, value); }

 private:
  static constexpr std::array<const char*, 4> kNames = {"LC_ALL", "LC_CTYPE", "LANG", "TERM"};
  std::array<std::optional<std::string>, kNames.size()> saved_;
};

// The console takes every glyph as Unicode and paints cells, whatever a locale or TERM that
// came from another system says.
TEST(WindowsTerminalSetupTest, TheConsoleGetsUtf8AndCellsWhateverTheEnvironmentSays) {
  const TerminalEnvironment environment;
  TerminalEnvironment::Set("LC_ALL", "de_DE.ISO-8859-1");
  TerminalEnvironment::Set("LANG", "ru_RU.KOI8-R");
  TerminalEnvironment::Set("TERM", "dumb");
  const TerminalSetup setup = DetectTerminalSetup();
  EXPECT_TRUE(setup.controlSequences);
  EXPECT_EQ(setup.characters.typed.form, TypedCharacters::Form::kUtf8);
  EXPECT_EQ(setup.characters.highBytes, HighBytes::kUtf8);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(setup.characters.glyphs.Of(static_cast<std::uint8_t>(code)),
              Cp437Utf8(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
}

}  // namespace
}  // namespace fdbutil
