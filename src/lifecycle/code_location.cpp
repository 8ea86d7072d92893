#include "lifecycle/code_location.h"

#include <array>
#include <cstdint>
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

constexpr std::uint32_t Spread(const char* fileName) {
  return HashFileName(fileName) * 0x9E3779B1u >> 16;
}

// Every operation that can fail takes a location on every call, the block reads and writes
// of a pass included, so a file name is hashed only when its slot holds another name: the
// same name text always gives the same spread. Trivially destructible, so that locations
// taken at exit still find it. The program has one thread.
std::uint32_t KnownSpread(const char* fileName) {
  struct Known {
    const char* fileName = nullptr;
    std::uint32_t spread = 0;
  };
  static std::array<Known, 64> known;
  Known& slot = known[(reinterpret_cast<std::uintptr_t>(fileName) >> 4) % known.size()];
  if (slot.fileName != fileName) slot = {fileName, Spread(fileName)};
  return slot.spread;
}

}  // namespace

CodeLocation CodeLocation::Here(SourceSite site) {
  // Lines of one file map to distinct offsets; the file hash spreads files apart.
  const std::uint32_t offset =
      KnownSpread(site.file_name()) + site.line() * 16u + site.column() % 16u;
  return {kCodeSegment, static_cast<std::uint16_t>(offset)};
}

}  // namespace fdbutil
