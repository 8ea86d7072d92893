#pragma once
// Opening the program's files: a missing one created first, and the refusals of one held elsewhere.

#include <string_view>

#include "failure/code_location.h"
#include "os/errno_mapping.h"
#include "os/posix_file.h"

namespace fdbutil {

// How a file is opened: the mode, and which symbolic link in its place is followed.
struct OpenWay {
  OpenMode mode;
  LinkRule links;
};

// Opens the file in the way given. A file that is not there is first created empty and
// closed again, then opened anew; a failure to create it fails as the create kind says. The
// create never follows a link. Returns the outcome of the last open.
SystemResult OpenCreatingWhenMissing(PosixFile& file, std::string_view name, OpenWay way,
                                     FileOperation createKind, CodeLocation where);

// Fails with "Path/File access error" when the open file is one that the program holds open
// already under another name, such as a link to the database: writing it would destroy that
// file. The handle is given back first, untouched.
void RefuseWhenAlreadyOpen(PosixFile& file, CodeLocation where);

// Fails with "Path/File access error" when the open file has a further name, as a hard link:
// writing it would change the file under that name too. The handle is given back first.
void RefuseWhenNamedTwice(PosixFile& file, CodeLocation where);

// Fails with "Permission denied" when another process holds the open file locked against
// writing; the handle is given back first, as the file never counted as open.
void RefuseWhenLockedByOthers(PosixFile& file, CodeLocation where);

}  // namespace fdbutil
