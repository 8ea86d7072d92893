#pragma once
// The backup of the database that --backup asks for before the first pass.

#include <string>
#include <string_view>
#include <vector>

#include "conversion/block_file.h"
#include "failure/report.h"

namespace fdbutil {

// The name of the first backup of the database of that name, as the folder stores it: the
// name with ".bak" after it (ALLFILES.DAT.bak).
std::string BackupName(std::string_view databaseName);

// A copy of the database beside it, made before the pass changes anything, in the system's
// best way (os/file_copy.h), with the database's permissions. An earlier backup is never replaced.
// The first backup takes BackupName; once that or any numbered backup exists, the copy takes
// BackupName followed by ".~N~", N being one above the highest number in use (1 for the second
// backup), as GNU cp --backup=numbered numbers its backups. A number of any length counts, with
// leading zeros too (.~0007~ is 7), and the next one is worked out on its digits, so that none
// is too long to count. So the oldest backup is always the one without a number, and a higher
// number is a later one. Whether a name is taken is judged without regard to ASCII letter
// case, as on the file systems that the database may come from.
//
// The names in use are read before the database is opened, which creates a missing one, so
// that a backup that cannot be made in a folder whose names cannot be read leaves nothing
// behind. The copy is made in a file without a name, put on the disk, and only then named, so
// that nothing half-made is ever left: where the file system has no files without a name, it
// is made under a temporary name, which every end of the program removes. A failure is
// reported; the database is only read.
class DatabaseBackup {
 public:
  // Reads the names of the earlier backups of the database of the lower-case `databaseName`.
  // Fails with "Path/File access error" when the folder's names cannot be read.
  explicit DatabaseBackup(std::string_view databaseName, CodeLocation where = CodeLocation::Here());

  // Makes the copy of the open database. Fails with "Path/File access error" before anything
  // is copied when the database may only be written, so that its handle cannot read it, and
  // when an earlier backup is the database itself (under another name or through a link),
  // which the pass would then convert.
  void Make(const BlockFile& database, CodeLocation where = CodeLocation::Here()) const;

 private:
  std::string NextNumber(const SystemFile& database, const std::string& base,
                         CodeLocation where) const;

  std::vector<std::string> names_;  // every name of the folder that begins like a backup's
};

}  // namespace fdbutil
