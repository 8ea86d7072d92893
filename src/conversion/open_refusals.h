#pragma once
// The refusals of a file once it is open, before the program writes it: one that the program
// holds open already, one with a second name, and one that another process holds locked.

#include <string_view>

#include "failure/report.h"
#include "os/system_file.h"

namespace fdbutil {

// The reason beside the report for another file of the pass that is the database, by a link
// or a second name.
inline constexpr std::string_view kDatabaseUnderAnotherName = "is the database under another name";
// The reason beside the report for a lock that another process holds on a file.
inline constexpr std::string_view kLockedByOthers =
    "Permission denied (held locked by another process)";

// Fails with "Path/File access error" when the open file is one that the program holds open
// already under another name, such as a link to the database: writing it would destroy that
// file. The handle is given back first, untouched.
void RefuseWhenAlreadyOpen(SystemFile& file, std::string_view name, CodeLocation where);

// Fails with "Path/File access error" when the open file has a further name, as a hard link:
// writing it would change the file under that name too. The handle is given back first.
void RefuseWhenNamedTwice(SystemFile& file, std::string_view name, CodeLocation where);

// Fails with "Permission denied" when another process holds the open file locked against
// writing; the handle is given back first, as the file never counted as open.
void RefuseWhenLockedByOthers(SystemFile& file, std::string_view name, CodeLocation where);

}  // namespace fdbutil
