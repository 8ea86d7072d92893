#pragma once
// The failure report: where a failing step was started, and the report line.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if __has_builtin(__builtin_source_location)
#include <source_location>
#endif

#include "failure/failure_code.h"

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

// A text of at most `Capacity` bytes that needs no memory of its own, so that the report of
// an allocation failure cannot fail the same way. What does not fit is left off.
template <std::size_t Capacity>
class FixedText {
 public:
  void Append(std::string_view text) {
    const std::size_t taken = std::min(text.size(), bytes_.size() - size_);
    std::copy_n(text.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += taken;
  }
  std::string_view View() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, Capacity> bytes_{};
  std::size_t size_ = 0;
};

// The location as the report prints it: "SSSS:OOOO", upper-case hexadecimal.
std::string AddressText(CodeLocation where);

// A report line in storage of its own: building it needs no memory, so that the report of an
// allocation failure cannot fail the same way. The longest line has 66 characters.
using ReportText = FixedText<96>;

// The one-line report of a failure, CR LF before and after, as it goes to standard output.
ReportText ReportLine(FailureCode code, CodeLocation where);

// The file that a failure concerns and why: the system's error number, whose own text is the
// reason, or where no error number says it, a short reason of the program's own.
struct FileFault {
  std::string_view file;
  int error = 0;
  std::string_view reason;
};

}  // namespace fdbutil
