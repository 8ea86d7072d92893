#include "conversion/file_opening.h"

#include <algorithm>
#include <span>

#include "failure/report.h"
#include "failure/run_state.h"

namespace fdbutil {
namespace {

// How many of the spellings of a name that cannot be told apart the reason lists.
constexpr std::size_t kSpellingsShown = 4;

PassNames* innermostPass = nullptr;

NameInFolder LookUp(std::span<const std::string> names, std::string_view name, int listingError) {
  if (listingError != 0) return {NameInFolder::Match::kNone, std::string(name), {}};
  return FindInAnyCase(names, name);
}

NameInFolder LookUpNow(std::string_view name) {
  const std::string_view wanted[] = {name};
  const FolderNames listed = NamesInFolder(".", wanted);
  return LookUp(listed.names, name, listed.error);
}

std::string SeveralSpellings(const std::vector<std::string>& spellings) {
  std::string reason = "several names differ only in case: ";
  const std::size_t shown = std::min(spellings.size(), kSpellingsShown);
  for (std::size_t i = 0; i < shown; ++i) reason += (i == 0 ? "" : ", ") + spellings[i];
  if (spellings.size() > shown) {
    reason += " and " + std::to_string(spellings.size() - shown) + " more";
  }
  return reason;
}

void CreateEmpty(SystemFile& file, std::string_view name, FileOperation createKind,
                 CodeLocation where) {
  const SystemResult created = file.Create(name);
  if (created.Failed()) FailFileOperation(name, createKind, created.error, where);
  const SystemResult closed = file.Close();
  if (closed.Failed()) FailFileOperation(name, FileOperation::kClose, closed.error, where);
}

}  // namespace

PassNames::PassNames(std::initializer_list<std::string_view> names) : outer_(innermostPass) {
  const FolderNames listed = NamesInFolder(".", std::span(names.begin(), names.size()));
  for (const std::string_view name : names) {
    found_.emplace_back(std::string(name), LookUp(listed.names, name, listed.error));
  }
  innermostPass = this;
}

PassNames::~PassNames() {
  innermostPass = outer_;
}

const NameInFolder* PassNames::Found(std::string_view name) {
  if (innermostPass == nullptr) return nullptr;
  for (const auto& [wanted, found] : innermostPass->found_) {
    if (wanted == name) return &found;
  }
  return nullptr;
}

std::string NameToOpen(std::string_view name, CodeLocation where) {
  const NameInFolder* inPass = PassNames::Found(name);
  const NameInFolder found = inPass != nullptr ? *inPass : LookUpNow(name);
  if (found.match == NameInFolder::Match::kSeveral) {
    const std::string reason = SeveralSpellings(found.spellings);
    Raise(FailureCode::kPathFileAccessError, {name, 0, reason}, where);
  }
  return found.stored;
}

SystemResult OpenCreatingWhenMissing(SystemFile& file, std::string_view name, OpenWay way,
                                     FileOperation createKind, CodeLocation where) {
  const SystemResult opened = file.Open(name, way.mode, way.links);
  if (!NamesMissingFile(opened.error)) return opened;
  CreateEmpty(file, name, createKind, where);
  if (createKind == FileOperation::kCreateDatabase) CurrentRun().NoteCreatedDatabase(name);
  return file.Open(name, way.mode, way.links);
}

void FailFileOperation(std::string_view name, FileOperation operation, int error,
                       CodeLocation where) {
  Raise(FailureCodeFor(operation, error), {name, error, {}}, where);
}

// While the note is opened, the only other file open is the database.
void RefuseWhenAlreadyOpen(SystemFile& file, std::string_view name, CodeLocation where) {
  if (!CurrentRun().openFiles.Holds(file.Identity())) return;
  static_cast<void>(file.Close());
  Raise(FailureCode::kPathFileAccessError, {name, 0, "is the database under another name"}, where);
}

void RefuseWhenNamedTwice(SystemFile& file, std::string_view name, CodeLocation where) {
  if (file.LinksAtOpen() <= 1) return;
  static_cast<void>(file.Close());
  Raise(FailureCode::kPathFileAccessError, {name, 0, "has a second name (a hard link)"}, where);
}

void RefuseWhenLockedByOthers(SystemFile& file, std::string_view name, CodeLocation where) {
  if (!file.LockedAgainstWriting()) return;
  static_cast<void>(file.Close());
  // The other program may be writing the file at this moment.
  Raise(FailureCode::kPermissionDenied, {name, 0, kLockedByOthers}, where);
}

}  // namespace fdbutil
