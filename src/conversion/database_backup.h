#pragma once
// The backup of the database that --backup asks for before the first pass.

#include <string_view>

#include "failure/code_location.h"
#include "os/posix_file.h"

namespace fdbutil {

// Keeps a copy of the open database under `name`: a clone that shares the data where the
// file system can make one, otherwise a copy made inside the system, with the database's
// permissions. The copy is written under a name of its own, put on the disk, and only then
// takes `name`, so that a backup that cannot be made leaves whatever stood there before.
// A failure is reported; the database is only read.
void BackUpDatabase(const PosixFile& database, std::string_view name,
                    CodeLocation where = CodeLocation::Here());

}  // namespace fdbutil
