#include "failure/run_time_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/report_pattern.h"

namespace fdbutil {
namespace {

struct MessageCase {
  int code;
  const char* text;
};

class MessageTextTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTextTest, GivesTheFixedMessage) {
  EXPECT_EQ(MessageText(static_cast<FailureCode>(GetParam().code)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageTextTest,
    testing::Values(MessageCase{4, "Out of DATA"}, MessageCase{5, "Illegal function call"},
                    MessageCase{6, "Overflow"}, MessageCase{7, "Out of memory"},
                    MessageCase{11, "Division by zero"}, MessageCase{14, "Out of string space"},
                    MessageCase{24, "Device timeout"}, MessageCase{25, "Device fault"},
                    MessageCase{27, "Out of paper"}, MessageCase{57, "Device I/O error"},
                    MessageCase{61, "Disk full"}, MessageCase{63, "Bad record number"},
                    MessageCase{67, "Too many files"}, MessageCase{68, "Device unavailable"},
                    MessageCase{70, "Permission denied"}, MessageCase{71, "Disk not ready"},
                    MessageCase{72, "Disk-media error"}, MessageCase{75, "Path/File access error"},
                    MessageCase{76, "Path not found"}, MessageCase{0, "Unprintable error"},
                    MessageCase{1, "Unprintable error"}, MessageCase{200, "Unprintable error"},
                    MessageCase{255, "Unprintable error"}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST(ReportLine, HoldsMessageModuleAndLocationBetweenLineEnds) {
  const CodeLocation where = CodeLocation::Here();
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

TEST(RaiseDeathTest, ReportsOnStandardOutputAndExitsWithTheCode) {
  EXPECT_EXIT(Raise(FailureCode::kDiskFull), testing::ExitedWithCode(61), "");
}

}  // namespace
}  // namespace fdbutil
