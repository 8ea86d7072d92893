/*
 * Checks which entries of a small option table a given name, full or shortened, stands for. Each
 * row of cases reaches one parameterized test, which passes the row's text and kOptions to
 * MatchingLongOptions and compares the returned indexes with the row's. One index means a settled
 * option, several an ambiguous prefix, and none an unknown name.
 */
#include "program/long_options.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fdbutil {
namespace {

// Names that share their beginnings, as options added later may.
constexpr std::array kOptions = {
    LongOption{"directory", true},
    LongOption{"dry-run"},
    LongOption{"to", true},
    LongOption{"top"},
};

struct MatchCase {
  // Becomes the end of the test's name, so GoogleTest needs it unique, not empty and without
  // spaces or dashes.
  std::string name;
  std::string_view given;
  // Indexes into kOptions in ascending order, since vector equality also compares order: "d" gives
  // {0, 1}, for "directory" and "dry-run".
  std::vector<std::size_t> matches;
};

class MatchingLongOptionsTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchingLongOptionsTest, FindsTheOptionsThatTheNameStandsFor) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(MatchingLongOptions(c.given, kOptions), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, MatchingLongOptionsTest,
                         testing::Values(MatchCase{"FullName", "directory", {0}},
                                         MatchCase{"UniquePrefix", "dir", {0}},
                                         MatchCase{"OtherUniquePrefix", "dr", {1}},
                                         MatchCase{"AmbiguousPrefix", "d", {0, 1}},
                                         // A full name wins over the longer names that it begins.
                                         MatchCase{"FullNameThatBeginsAnother", "to", {2}},
                                         MatchCase{"AmbiguousPrefixOfTwoNames", "t", {2, 3}},
                                         MatchCase{"Unknown", "from", {}},
                                         MatchCase{"LongerThanAnyName", "directoryx", {}},
                                         MatchCase{"CaseCounts", "Dir", {}},
                                         MatchCase{"EmptyBeginsEveryOne", "", {0, 1, 2, 3}}),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace fdbutil
