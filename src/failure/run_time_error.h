#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "failure/code_location.h"
#include "failure/failure_code.h"

namespace fdbutil {

// The fixed message of a failure code; "Unprintable error" for a code without one.
std::string_view MessageText(int code);

// The location as the report prints it: "SSSS:OOOO", upper-case hexadecimal.
std::string AddressText(CodeLocation where);

// A report line in storage of its own: building it needs no memory, so that the report of an
// allocation failure cannot fail the same way.
class ReportText {
 public:
  void Append(std::string_view text);
  std::string_view View() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 96> bytes_{};  // the longest line has 66 characters
  std::size_t size_ = 0;
};

// The one-line report of a failure, CR LF before and after, as it goes to standard output.
ReportText ReportLine(int code, CodeLocation where);

// Reports the failure on standard output and ends the program with the code as exit status.
[[noreturn]] void Raise(FailureCode code, CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
