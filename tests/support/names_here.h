#pragma once

// The names that the current folder holds, for the tests of what a step leaves in it.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fdbutil {

// Every name of the current folder, in byte order.
inline std::vector<std::string> NamesHere() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

}  // namespace fdbutil
