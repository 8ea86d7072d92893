#pragma once

#include <cstdint>
#include <source_location>

namespace fdbutil {

// Where in the program a failing step was started, in the segment:offset form of the report.
// Operations that can fail take one as a defaulted last argument, so that the location is
// that of their caller's call site.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;

  static CodeLocation Here(std::source_location site = std::source_location::current());
};

}  // namespace fdbutil
