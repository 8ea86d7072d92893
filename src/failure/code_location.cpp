#include "failure/code_location.h"

#include <cstdint>
#include <string_view>

namespace fdbutil {
namespace {

// The report names a segment and an offset. The program is one body of code, so every
// location shares one segment, and the offset alone tells the call sites apart.
constexpr std::uint16_t kCodeSegment = 0x1D2F;

constexpr std::uint32_t HashFileName(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return hash;
}

}  // namespace

std::uint16_t CodeLocation::Segment() const {
  return kCodeSegment;
}

std::uint16_t CodeLocation::Offset() const {
  // Lines of one file map to distinct offsets; the file hash spreads files apart.
  const std::uint32_t spread = HashFileName(site_.file_name()) * 0x9E3779B1u >> 16;
  return static_cast<std::uint16_t>(spread + site_.line() * 16u + site_.column() % 16u);
}

}  // namespace fdbutil
