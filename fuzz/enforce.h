#pragma once
// How a fuzz target reports a failed check: a crash that libFuzzer keeps the input of.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fdbutil::fuzz {

// Turns a failed check into a crash, which is what makes libFuzzer keep the input.
inline int Enforce(const std::string& fault) {
  if (fault.empty()) return 0;
  std::fprintf(stderr, "check failed: %s\n", fault.c_str());
  std::abort();
}

}  // namespace fdbutil::fuzz
