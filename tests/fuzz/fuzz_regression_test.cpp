// Replays the fuzz targets' seed inputs and the inputs that once found faults through the
// same checks that the fuzz targets run, so that every build's tests cover them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "support/fuzz/block_rewrite_check.h"
#include "support/fuzz/format_number_check.h"
#include "support/fuzz/key_decoder_check.h"
#include "support/fuzz/numeric_value_check.h"
#include "support/fuzz/screen_check.h"

namespace fdbutil::fuzz {
namespace {

// A fuzz target's name with its check, which returns an empty string when the input passes and
// otherwise a text that the failed expectation prints.
struct Target {
  const char* name;
  std::string (*check)(std::span<const std::uint8_t>);
};

// Each name serves twice: as the directory that holds the target's inputs and as the suffix of its
// test, so it may hold only letters, digits and underscores.
const Target kTargets[] = {
    {"key_decoder_fuzz", CheckKeyDecoder},     {"numeric_value_fuzz", CheckNumericValue},
    {"format_number_fuzz", CheckFormatNumber}, {"screen_fuzz", CheckScreen},
    {"block_rewrite_fuzz", CheckBlockRewrite},
};

std::vector<std::uint8_t> ReadInput(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gathers the inputs from the target's seed corpus and from its regression directory, in whatever
// order the file system lists them.
std::vector<std::filesystem::path> KeptInputs(const std::string& target) {
  const std::filesystem::path root(FDBUTIL_SOURCE_DIR);
  std::vector<std::filesystem::path> inputs;
  for (const auto& directory :
       {root / "fuzz" / "corpus" / target, root / "tests" / "fuzz_regressions" / target}) {
    // A target may lack one of the two directories; iterating over a missing one would throw.
    if (!std::filesystem::is_directory(directory)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      inputs.push_back(entry.path());
    }
  }
  return inputs;
}

class FuzzRegressionTest : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressionTest, KeptInputsPassTheChecks) {
  const std::vector<std::filesystem::path> inputs = KeptInputs(GetParam().name);
  // Without this, a misspelled name or an empty directory would let the test pass with nothing
  // checked.
  ASSERT_FALSE(inputs.empty()) << "no seed or regression inputs for " << GetParam().name;
  for (const std::filesystem::path& input : inputs) {
    SCOPED_TRACE(input.string());
    // The vector lives until the full expression ends, so the span that the check receives stays
    // valid throughout the call. A failing input does not stop the loop, and the trace names its
    // file.
    EXPECT_EQ(GetParam().check(ReadInput(input)), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fdbutil::fuzz
