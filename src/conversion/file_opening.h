#pragma once
// Opening the program's files: the name as the folder stores it, a missing file created first,
// and the refusals of one held elsewhere.

#include <initializer_list>
#include <optional>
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
// takes its name from here (FoundName), so that the notes of a pass, however many, cost no
// further listing. A name that was missing stays the name given, under which its file is
// then created and found again. A file that is gone by its open is found anew in a listing of
// its own, which the rest of the pass keeps. In a folder that cannot be listed each name is
// looked up by itself, in the two spellings that a copy from DOS has (FindByName).
class PassNames {
 public:
  explicit PassNames(std::initializer_list<std::string_view> names);
  PassNames(const PassNames&) = delete;
  PassNames& operator=(const PassNames&) = delete;
  ~PassNames();

  // What the innermost pass found for `name`, nothing when no pass looked for it.
  static const NameInFolder* Found(std::string_view name);
  // What a listing made since found for `name`, which the innermost pass keeps from now on
  // when it looked for that name.
  static void FoundAgain(std::string_view name, const NameInFolder& found);

 private:
  std::vector<std::pair<std::string, NameInFolder>> found_;
  PassNames* outer_;
};

// The file of the lower-case `name` while it is opened: the name that it is opened, created
// and reported under, and the open itself. The folder's names are compared without regard to
// ASCII letter case, as the file systems of the database's origin compare them: an entry that
// is exactly `name` is the file; otherwise the one entry that is `name` in another case
// (ALLFILES.DAT) is, under its own name; with none, the file is `name` itself. The folder is
// read even when `name` exists, since a file system that ignores case may reach the stored
// file under a second identity by another spelling. Inside a pass the folder is as the pass
// found it (PassNames), otherwise as it is now.
class FoundName {
 public:
  // Finds the name. Fails with "Path/File access error" when several entries are `name` in
  // other cases and none exactly: which one is meant cannot be told, and nothing is opened or
  // created. A failure to create the file fails as `createKind` says.
  FoundName(std::string_view name, FileOperation createKind, CodeLocation where);
  // The same for a file that is only ever opened, never created: its Open fails as the file
  // missing when no listing finds the name.
  FoundName(std::string_view name, CodeLocation where);

  // The name as the folder holds it.
  const std::string& Stored() const { return found_.stored; }
  // Whether the folder holds the name, in any case, as the latest listing found it.
  bool InFolder() const { return found_.match != NameInFolder::Match::kNone; }

  // Opens the file in the way given. A name that the folder holds is opened and never
  // created: a file gone by then is looked for once more in a new listing, and opened as that
  // finds it. Only a name that no listing spells is created, empty, never through a link,
  // closed and opened anew. Returns the outcome of the last open, which fails as the file
  // missing when a file found is gone a second time.
  SystemResult Open(SystemFile& file, OpenWay way);

  // Fails as FailureCodeFor gives for the operation and the error, naming the file. The reason
  // beside the report is the program's own for a symbolic link in the way of the last open (a
  // link to a missing file, one that its rule does not follow, another user's in a shared
  // folder), and the system's for any other error.
  [[noreturn]] void Fail(FileOperation operation, int error) const;

 private:
  void FindAgain();
  // The one place where a missing file is created: the value tells whether it was, or whether
  // a name that turned up meanwhile is to be found first.
  bool CreateEmpty(SystemFile& file);

  std::string wanted_;
  NameInFolder found_;
  std::optional<FileOperation> createKind_;
  CodeLocation where_;
  LinkRule links_ = LinkRule::kFollowAny;
  bool foundAgain_ = false;
};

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
