/*
 * Copies the command line and environment values into owned strings.
 */
#include "os/process.h"

#include <algorithm>
#include <cstdlib>

namespace fdbutil {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Skips the program name; with argc 0 the range is empty rather than starting past its end.
  return {argv + std::min(argc, 1), argv + argc};
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

}  // namespace fdbutil
