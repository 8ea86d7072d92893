#pragma once
// Opening the program's files: the name as the folder stores it, a missing file created first,
// and the refusals of one held elsewhere.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/failure_code.h"
#include "failure/report.h"
#include "os/error_mapping.h"
#include "os/folder_names.h"
#include "os/system_file.h"

namespace fdbutil {

// The reason beside the report for a lock that another process holds on a file.
inline constexpr std::string_view kLockedByOthers =
    "Permission denied (held locked by another process)";

// How a file is opened: the mode, and which symbolic link in its place is followed.
struct OpenWay {
  OpenMode mode;
  LinkRule links;
};

// The names of the pass's files as the folder held them when the pass started, found in one
// listing of the folder, for as long as it lives: every file of those names opened meanwhile
// takes its name from here (NameToOpen), so that the notes of a pass, however many, cost no
// further listing. A name that was missing stays the name given, under which its file is
// then created and found again. A folder that cannot be listed keeps every name as given.
class PassNames {
 public:
  explicit PassNames(std::initializer_list<std::string_view> names);
  PassNames(const PassNames&) = delete;
  PassNames& operator=(const PassNames&) = delete;
  ~PassNames();

  // What the innermost pass found for `name`, nothing when no pass looked for it.
  static const NameInFolder* Found(std::string_view name);

 private:
  std::vector<std::pair<std::string, NameInFolder>> found_;
  PassNames* outer_;
};

// The name that the file of the lower-case `name` is opened and created under. The folder's
// names are compared without regard to ASCII letter case, as the file systems of the
// database's origin compare them: an entry that is exactly `name` is the file; otherwise the
// one entry that is `name` in another case (ALLFILES.DAT) is, under its own name; with none,
// the file is `name` itself. The folder is read even when `name` exists, since a file system
// that ignores case may reach the stored file under a second identity by another spelling.
// Inside a pass the folder is as the pass found it (PassNames), otherwise as it is now. Fails
// with "Path/File access error" when several entries are `name` in other cases and none
// exactly: which one is meant cannot be told, and nothing is opened or created.
std::string NameToOpen(std::string_view name, CodeLocation where);

// Opens the file in the way given. A file that is not there is first created empty and
// closed again, then opened anew; a failure to create it fails as the create kind says. The
// create never follows a link. Returns the outcome of the last open.
SystemResult OpenCreatingWhenMissing(SystemFile& file, std::string_view name, OpenWay way,
                                     FileOperation createKind, CodeLocation where);

// Fails as FailureCodeFor gives for the operation and the error, naming the file and the
// system's reason beside the report.
[[noreturn]] void FailFileOperation(std::string_view name, FileOperation operation, int error,
                                    CodeLocation where);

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
