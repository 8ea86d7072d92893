/*
 * Checks two readings of what Windows hands a process: the raw command line split into words, and
 * an environment variable turned into UTF-8. The splitting runs over a table of lines with the
 * words expected from each. The environment test walks one variable through set, long, empty and
 * removed, so its steps depend on their order.
 */
#include "os/process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "os/windows/command_line_words.h"

namespace fdbutil {
namespace {

// The words leave out the program's name, so a line with nothing behind it expects an empty list.
struct LineCase {
  std::wstring line;
  std::vector<std::wstring> words;
};

class CommandLineWordsTest : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineWordsTest, SplitsAsTheRuntimeBuildsArgv) {
  EXPECT_EQ(CommandLineArguments(GetParam().line), GetParam().words);
}

// Backslashes count as escapes only before a quote: in a\\\"b the first two give one backslash and
// the third makes the quote literal, so the word is a\"b.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineWordsTest,
    testing::Values(LineCase{L"fdbutil.exe", {}}, LineCase{L"fdbutil.exe   ", {}},
                    LineCase{L"fdbutil.exe -C dir --backup", {L"-C", L"dir", L"--backup"}},
                    LineCase{L"fdbutil.exe \t-C\t\tdir", {L"-C", L"dir"}},
                    // The program's name keeps its backslashes and may hold blanks in quotes.
                    LineCase{L"\"C:\\Program Files\\fdbutil.exe\" -C x", {L"-C", L"x"}},
                    LineCase{L"C:\\tools\\fdbutil.exe x", {L"x"}},
                    LineCase{L"p \"a b\" c", {L"a b", L"c"}}, LineCase{L"p a\"b c\"d", {L"ab cd"}},
                    LineCase{L"p \"\"", {L""}}, LineCase{L"p C:\\db\\", {L"C:\\db\\"}},
                    LineCase{L"p \"C:\\my db\\\\\"", {L"C:\\my db\\"}},
                    LineCase{L"p a\\\\\\\"b", {L"a\\\"b"}}, LineCase{L"p a\\\"b", {L"a\"b"}},
                    LineCase{L"p \"a\"\"b\"", {L"a\"b"}},
                    LineCase{L"p \"unclosed quote", {L"unclosed quote"}},
                    LineCase{L"p -C=\u00e4\u00f6", {L"-C=\u00e4\u00f6"}}));

TEST(EnvironmentValueTest, GivesTheValueInUtf8AndNothingWhenUnset) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"FDBUTIL_TEST_VALUE", L"\u00e4 b"));
  EXPECT_EQ(EnvironmentValue("FDBUTIL_TEST_VALUE"), "\xc3\xa4 b");
  const std::wstring longValue(1000, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"FDBUTIL_TEST_VALUE", longValue.c_str()));
  EXPECT_EQ(EnvironmentValue("FDBUTIL_TEST_VALUE"), std::string(1000, 'x'));
  // An empty text leaves the variable set, while the null pointer below removes it; the results
  // must differ, "" against nullopt.
  ASSERT_TRUE(SetEnvironmentVariableW(L"FDBUTIL_TEST_VALUE", L""));
  EXPECT_EQ(EnvironmentValue("FDBUTIL_TEST_VALUE"), "");
  ASSERT_TRUE(SetEnvironmentVariableW(L"FDBUTIL_TEST_VALUE", nullptr));
  EXPECT_EQ(EnvironmentValue("FDBUTIL_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace fdbutil
