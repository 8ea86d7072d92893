#pragma once
// The questions about an error that only the copy of a file asks on Linux, on the ways that
// it tries in turn. Answered by the Linux table of errors (error_mapping.cpp).

namespace fdbutil {

// A further name could not be given because the file system keeps no more than one name for
// a file (FAT, exFAT): the temporary name becomes the name instead.
bool KeepsOneNameOnly(int error);

// A search for the next data of a file found none: only a hole follows, up to its end.
bool FindsOnlyHole(int error);

}  // namespace fdbutil
