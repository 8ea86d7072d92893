#include "program/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "program/system_help.h"

namespace fdbutil {
namespace {

// Every line ends as the system ends its text lines, and fits an 80-column screen without
// its line end.
TEST(HelpTextTest, EachLineFitsEightyColumnsAndEndsAsTheSystemsLines) {
  const std::string text = HelpText();
  const std::string_view lineEnd = kSystemHelp.lineEnd;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find(lineEnd);
    ASSERT_NE(end, std::string_view::npos) << "the text ends with a line end";
    const std::string_view line = rest.substr(0, end);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find_first_of("\r\n{}"), std::string_view::npos) << line;
    rest.remove_prefix(end + lineEnd.size());
  }
}

}  // namespace
}  // namespace fdbutil
