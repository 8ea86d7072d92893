#pragma once
// The report of an allocation that finds no memory, and the end that needs none.

namespace fdbutil {

// From now on an allocation that finds no memory is reported at once, where it happened, with
// the open files still listed, and ends the program: "Out of memory" while a file is being
// opened (FileOpeningScope), "Out of string space" for any other, which are all texts. Nothing
// is thrown. A reserve of memory is given back for the report and the end; should even that
// not be enough, the program ends with the report and the terminal's settings alone.
void ReportAllocationFailures();

}  // namespace fdbutil
