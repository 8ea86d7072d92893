#include "lifecycle/code_location.h"

#include <string_view>

namespace fdbutil {
namespace {

// One segment for the whole program's code, as on the original platform.
constexpr std::uint16_t kCodeSegment = 0x1D2F;

constexpr std::uint32_t HashFileName(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return hash;
}

}  // namespace

CodeLocation CodeLocation::Here(SourceSite site) {
  // Lines of one file map to distinct offsets; the file hash spreads files apart.
  const std::uint32_t spread = HashFileName(site.file_name()) * 0x9E3779B1u >> 16;
  const std::uint32_t offset = spread + site.line() * 16u + site.column() % 16u;
  return {kCodeSegment, static_cast<std::uint16_t>(offset)};
}

}  // namespace fdbutil
