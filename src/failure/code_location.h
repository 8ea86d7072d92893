#pragma once
// Where in the program a failing step was started, for the address in the report.

#include <cstdint>

#if __has_builtin(__builtin_source_location)
#include <source_location>
#endif

namespace fdbutil {

#if __has_builtin(__builtin_source_location)
using SourceSite = std::source_location;
#else
// clang before 15 cannot build libstdc++'s std::source_location (the fuzz targets are built
// with clang 14); its builtins give the same call site.
class SourceSite {
 public:
  static constexpr SourceSite current(const char* file = __builtin_FILE(),
                                      std::uint_least32_t line = __builtin_LINE(),
                                      std::uint_least32_t column = __builtin_COLUMN()) {
    return SourceSite(file, line, column);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr std::uint_least32_t line() const { return line_; }
  constexpr std::uint_least32_t column() const { return column_; }

 private:
  constexpr SourceSite(const char* file, std::uint_least32_t line, std::uint_least32_t column)
      : file_(file), line_(line), column_(column) {}

  const char* file_;
  std::uint_least32_t line_;
  std::uint_least32_t column_;
};
#endif

// Where in the program a failing step was started, in the segment:offset form of the report.
// Operations that can fail take one as a defaulted last argument, so that the location is
// that of their caller's call site. Taking one costs next to nothing, since the blocks of a
// pass take several each; the numbers are worked out only for a report.
class CodeLocation {
 public:
  static CodeLocation Here(SourceSite site = SourceSite::current()) { return CodeLocation(site); }

  // The same for every location: it names the program's code as a whole.
  std::uint16_t Segment() const;
  // Distinct for distinct call sites.
  std::uint16_t Offset() const;

 private:
  explicit CodeLocation(SourceSite site) : site_(site) {}

  SourceSite site_;
};

}  // namespace fdbutil
