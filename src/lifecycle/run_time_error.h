#pragma once

#include <string>
#include <string_view>

#include "lifecycle/code_location.h"
#include "lifecycle/failure_code.h"

namespace fdbutil {

// The fixed message of a failure code; "Unprintable error" for a code without one.
std::string_view MessageText(int code);

// The location as the report prints it: "SSSS:OOOO", upper-case hexadecimal.
std::string AddressText(CodeLocation where);

// The one-line report of a failure, CR LF before and after, as it goes to standard output.
std::string ReportLine(int code, CodeLocation where);

// Reports the failure on standard output and ends the program with the code as exit status.
[[noreturn]] void Raise(FailureCode code, CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
