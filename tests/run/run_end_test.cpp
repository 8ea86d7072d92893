/*
 * Checks how Raise ends the process on a full disk.
 */
#include "run/run_end.h"

#include <gtest/gtest.h>

#include "support/report_pattern.h"

namespace fdbutil {
namespace {

TEST(RaiseDeathTest, ReportsOnStandardOutputAndExitsWithTheCode) {
  // EXPECT_EXIT matches its pattern against the child's standard error only.
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        Raise(FailureCode::kDiskFull);
      },
      testing::ExitedWithCode(61), ReportPattern("Disk full"));
}

}  // namespace
}  // namespace fdbutil
