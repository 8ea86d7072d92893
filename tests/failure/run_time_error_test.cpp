/*
 * Checks the text that ReportLine builds from a failure code and a code location. A table runs
 * known and unknown code numbers through one parameterized test, and the single tests look at the
 * address part and at how locations differ. Lines are compared with regex_match, which needs the
 * whole text to fit the pattern, so stray characters at either end fail too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "failure/report.h"
#include "support/report_pattern.h"

namespace fdbutil {
namespace {

// The codes and messages that the manual page lists, as a user reads them there; the page is
// checked against the program's table in manual_page_test.cpp, so that these rows come from
// outside the code under test.
struct PrintedMessage {
  int code;
  const char* text;
};

class ReportLineMessageTest : public testing::TestWithParam<PrintedMessage> {};

TEST_P(ReportLineMessageTest, PrintsTheMessageOfTheCode) {
  // The cast lets the table pass numbers that need not be enumerators of FailureCode, such as 200.
  const std::string line(
      ReportLine(static_cast<FailureCode>(GetParam().code), CodeLocation::Here()).View());
  EXPECT_TRUE(std::regex_match(line, std::regex(ReportPattern(GetParam().text)))) << line;
}

// Codes 0, 1, 200 and 255 expect the same fallback text. GoogleTest rejects duplicate names such
// as Code61, so a code can stand here once.
INSTANTIATE_TEST_SUITE_P(Codes, ReportLineMessageTest,
                         testing::Values(PrintedMessage{61, "Disk full"},
                                         PrintedMessage{75, "Path/File access error"},
                                         PrintedMessage{72, "Disk-media error"},
                                         PrintedMessage{0, "Unprintable error"},
                                         PrintedMessage{1, "Unprintable error"},
                                         PrintedMessage{200, "Unprintable error"},
                                         PrintedMessage{255, "Unprintable error"}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST(ReportLine, HoldsMessageModuleAndLocationBetweenLineEnds) {
  // Captured once, so that the expected address and the reported one belong to the same location.
  const CodeLocation where = CodeLocation::Here();
  // Four digits, a colon, four digits and the closing null fill the ten bytes exactly.
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", where.Segment(), where.Offset());
  const std::string line(ReportLine(FailureCode::kPermissionDenied, where).View());
  EXPECT_TRUE(std::regex_match(line, std::regex(ReportPattern("Permission denied", address))))
      << line;
}

TEST(CodeLocation, SameSegmentAndDistinctOffsetsForDistinctSites) {
  const CodeLocation first = CodeLocation::Here();
  const CodeLocation second = CodeLocation::Here();
  EXPECT_EQ(first.Segment(), second.Segment());
  EXPECT_NE(first.Offset(), second.Offset());
}

TEST(CodeLocation, PrintsAsTwoGroupsOfFourUpperCaseHexDigits) {
  const std::string line(ReportLine(FailureCode::kOverflow, CodeLocation::Here()).View());
  EXPECT_TRUE(std::regex_match(line, std::regex(ReportPattern("Overflow")))) << line;
}

}  // namespace
}  // namespace fdbutil
