/*
 * Checks the failure codes printed in the manual page against the messages of the program's own
 * table, in both directions. The page source is read whole and its entries are collected into a
 * map by code; the test then walks codes 1 to 255 and compares each message with the map.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "failure/report.h"

namespace fdbutil {
namespace {

// The failure codes that the manual page lists, each with its message as the page prints it.
std::map<int, std::string> CodesOnThePage() {
  std::ifstream page(FDBUTIL_SOURCE_DIR "/fdbutil.1");
  std::stringstream text;
  text << page.rdbuf();
  const std::string source = text.str();
  // An entry is three lines in a row, such as ".TP", ".B 61", ".I Disk full"; an entry laid out
  // otherwise is not collected. A page that cannot be opened gives an empty map, which the test
  // rejects first.
  const std::regex entry(R"(\.TP\n\.B (\d+)\n\.I ([^\n]+)\n)");
  std::map<int, std::string> codes;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), entry);
       it != std::sregex_iterator(); ++it) {
    // The page escapes hyphens, so "Disk\-media error" becomes "Disk-media error" before it is
    // compared.
    codes[std::stoi((*it)[1])] = std::regex_replace((*it)[2].str(), std::regex(R"(\\-)"), "-");
  }
  return codes;
}

TEST(ManualPageTest, ListsEveryFailureCodeWithTheMessageOfTheReport) {
  const std::map<int, std::string> listed = CodesOnThePage();
  ASSERT_FALSE(listed.empty()) << "no failure codes found on the page";
  for (int code = 1; code <= 255; ++code) {
    const std::string message(MessageText(static_cast<FailureCode>(code)));
    const auto found = listed.find(code);
    if (message == "Unprintable error") {
      EXPECT_EQ(found, listed.end()) << "the page lists " << code << ", which has no message";
    } else if (found == listed.end()) {
      ADD_FAILURE() << "the page does not list " << code << " " << message;
    } else {
      EXPECT_EQ(found->second, message) << "code " << code;
    }
  }
}

}  // namespace
}  // namespace fdbutil
