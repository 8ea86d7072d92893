#pragma once
// The name of a program's file as the folder stores it, found in any case, and the open of the
// file under that name, which creates a missing one first.

#include <optional>
#include <string>
#include <string_view>

#include "failure/report.h"
#include "os/error_mapping.h"
#include "os/folder_names.h"
#include "os/system_file.h"

namespace fdbutil {

// How a file is opened: the mode, and which symbolic link in its place is followed.
struct OpenWay {
  OpenMode mode;
  LinkRule links;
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
  // beside the report is the program's own for a symbolic link in the way of the last open
  // (LinkReason), and the system's for any other error.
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

}  // namespace fdbutil
