#pragma once
// The long options of a command line, found by their full names or by a prefix of one, as
// getopt_long finds them.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace fdbutil {

struct LongOption {
  std::string_view name;  // without the leading "--"
  bool takesValue = false;
};

// The positions in `options` of the options that `given` (a name without "--" and "=value")
// stands for: the one that it names in full, or else every one that it begins. One position
// is the option; none means an unknown name, several an ambiguous one.
std::vector<std::size_t> MatchingLongOptions(std::string_view given,
                                             std::span<const LongOption> options);

}  // namespace fdbutil
