#pragma once
// The failure report and Raise, the program's one way of dealing with a failure.

#include <string>
#include <string_view>

#include "failure/code_location.h"
#include "failure/failure_code.h"
#include "failure/file_fault.h"
#include "failure/fixed_text.h"

namespace fdbutil {

// The fixed message of a failure code; "Unprintable error" for a number that names no code.
std::string_view MessageText(FailureCode code);

// The location as the report prints it: "SSSS:OOOO", upper-case hexadecimal.
std::string AddressText(CodeLocation where);

// A report line in storage of its own: building it needs no memory, so that the report of an
// allocation failure cannot fail the same way. The longest line has 66 characters.
using ReportText = FixedText<96>;

// The one-line report of a failure, CR LF before and after, as it goes to standard output.
ReportText ReportLine(FailureCode code, CodeLocation where);

// What the program does with a report: shows the line and ends the program, never returning.
// Raise has set the run's failure code (failure/run_state.h) before it calls it.
using FailureEnd = void (*)(std::string_view reportLine);

// The top of the program installs the end that shows the report on its screen, releases the
// files and gives the terminal back. Until then, and in the tests, the report goes straight to
// standard output, the open files are released, and the process exits with the code.
void InstallFailureEnd(FailureEnd end);

// Reports the failure and ends the program with the code as exit status, through the end
// installed; never returns.
[[noreturn]] void Raise(FailureCode code, CodeLocation where = CodeLocation::Here());
// The same for a failure that concerns a file: the file and the reason are kept in the run's
// state (failure/run_state.h) for the line that the end of the program writes beside the
// report.
[[noreturn]] void Raise(FailureCode code, const FileFault& fault,
                        CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
