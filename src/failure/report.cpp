#include "failure/report.h"

#include <cstdint>
#include <cstdio>
#include <string>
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

constexpr std::string_view kModuleName = "VORN-S  ";

std::string Hex4(unsigned value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
  return digits;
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

std::string AddressText(CodeLocation where) {
  return Hex4(where.Segment()) + ":" + Hex4(where.Offset());
}

// The address has nine characters, which a text holds without memory of its own.
ReportText ReportLine(FailureCode code, CodeLocation where) {
  ReportText line;
  line.Append("\r\n");
  line.Append(MessageText(code));
  line.Append(" in module ");
  line.Append(kModuleName);
  line.Append(" at address ");
  line.Append(AddressText(where));
  line.Append("\r\n");
  return line;
}

}  // namespace fdbutil
