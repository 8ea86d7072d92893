#pragma once
// The backup of the database that --backup asks for before the first pass.

#include <string>
#include <string_view>

#include "failure/report.h"
#include "os/system_file.h"

namespace fdbutil {

// The name of the first backup of the database of that name, as the folder stores it: the
// name with ".bak" after it (ALLFILES.DAT.bak).
std::string BackupName(std::string_view databaseName);

// Keeps a copy of the open database beside it: a clone that shares the data where the file
// system can make one, otherwise a copy made inside the system, with the database's
// permissions. An earlier backup is never replaced. The first backup takes BackupName; once
// that or any numbered backup exists, the copy takes BackupName followed by ".~N~", N being
// one above the highest number in use (1 for the second backup), as GNU cp --backup=numbered
// numbers its backups. So the oldest backup is always the one without a number, and a higher
// number is a later one. Whether a name is taken is judged without regard to ASCII letter
// case, as on the file systems that the database may come from.
//
// The copy is made in a file without a name, put on the disk, and only then named, so that
// nothing half-made is ever left: where the file system has no files without a name, it is
// made under a temporary name, which every end of the program removes. Fails with "Path/File
// access error" before anything is copied when an existing backup is the database itself
// (under another name or through a link), which the pass would then convert. A failure is
// reported; the database is only read.
void BackUpDatabase(const SystemFile& database, std::string_view databaseName,
                    CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
