#include "conversion/file_opening.h"

#include <algorithm>
#include <span>

#include "failure/report.h"
#include "failure/run_state.h"

namespace fdbutil {
namespace {

// How many of the spellings of a name that cannot be told apart the reason lists.
constexpr std::size_t kSpellingsShown = 4;

// The reasons beside the report for a symbolic link in place of a file.
constexpr std::string_view kLinkToMissingFile = "is a symbolic link to a missing file";
constexpr std::string_view kLinkNotFollowed = "is a symbolic link (not followed)";
constexpr std::string_view kOtherUsersLink = "is another user's symbolic link in a shared folder";

PassNames* innermostPass = nullptr;

NameInFolder LookUp(std::span<const std::string> names, std::string_view name, int listingError) {
  if (listingError != 0) return FindByName(name);
  return FindInAnyCase(names, name);
}

NameInFolder LookUpNow(std::string_view name) {
  const std::string_view wanted[] = {name};
  const FolderNames listed = NamesInFolder(".", wanted);
  return LookUp(listed.names, name, listed.error);
}

// Six spellings, for example, give the first four separated by commas and then " and 2 more".
std::string SeveralSpellings(const std::vector<std::string>& spellings) {
  std::string reason = "several names differ only in case: ";
  const std::size_t shown = std::min(spellings.size(), kSpellingsShown);
  for (std::size_t i = 0; i < shown; ++i) reason += (i == 0 ? "" : ", ") + spellings[i];
  if (spellings.size() > shown) {
    reason += " and " + std::to_string(spellings.size() - shown) + " more";
  }
  return reason;
}

void RefuseSeveral(std::string_view name, const NameInFolder& found, CodeLocation where) {
  if (found.match != NameInFolder::Match::kSeveral) return;
  const std::string reason = SeveralSpellings(found.spellings);
  Raise(FailureCode::kPathFileAccessError, {name, 0, reason}, where);
}

NameInFolder FoundAtStart(std::string_view name) {
  const NameInFolder* inPass = PassNames::Found(name);
  return inPass != nullptr ? *inPass : LookUpNow(name);
}

// The program's own reason for an open of `name` under `links` that failed with `error` at a
// symbolic link; empty where the system's reason says what happened, as for a loop of links.
// A missing file, or a name taken, for a name that is a link is the link's missing target.
std::string_view LinkReason(std::string_view name, LinkRule links, int error) {
  const bool leadsNowhere = NamesMissingFile(error) || NameTaken(error);
  if (!leadsNowhere && !StoppedAtLink(error)) return {};
  if (StatusOfEntry(name).kind != FileKind::kSymbolicLink) return {};
  if (leadsNowhere) return kLinkToMissingFile;
  if (links == LinkRule::kFollowNone) return kLinkNotFollowed;
  return FollowsLink(name, links) ? std::string_view{} : kOtherUsersLink;
}

}  // namespace

PassNames::PassNames(std::initializer_list<std::string_view> names) : outer_(innermostPass) {
  const FolderNames listed = NamesInFolder(".", std::span(names.begin(), names.size()));
  for (const std::string_view name : names) {
    found_.emplace_back(std::string(name), LookUp(listed.names, name, listed.error));
  }
  // Comes last, so that an exception while the names are looked up leaves the pointer on the outer
  // pass: the destructor does not run for a half-built object.
  innermostPass = this;
}

PassNames::~PassNames() {
  innermostPass = outer_;
}

const NameInFolder* PassNames::Found(std::string_view name) {
  if (innermostPass == nullptr) return nullptr;
  // The comparison is exact, so a name asked for in another case than the pass was given is not
  // found here.
  for (const auto& [wanted, found] : innermostPass->found_) {
    if (wanted == name) return &found;
  }
  return nullptr;
}

void PassNames::FoundAgain(std::string_view name, const NameInFolder& found) {
  if (innermostPass == nullptr) return;
  for (auto& [wanted, kept] : innermostPass->found_) {
    if (wanted == name) kept = found;
  }
}

FoundName::FoundName(std::string_view name, FileOperation createKind, CodeLocation where)
    : wanted_(name), found_(FoundAtStart(name)), createKind_(createKind), where_(where) {
  RefuseSeveral(wanted_, found_, where_);
}

FoundName::FoundName(std::string_view name, CodeLocation where)
    : wanted_(name), found_(FoundAtStart(name)), where_(where) {
  RefuseSeveral(wanted_, found_, where_);
}

SystemResult FoundName::Open(SystemFile& file, OpenWay way) {
  links_ = way.links;
  for (;;) {
    const SystemResult opened = file.Open(Stored(), way.mode, way.links);
    if (!NamesMissingFile(opened.error)) return opened;
    if (!InFolder() && createKind_ && CreateEmpty(file)) {
      return file.Open(Stored(), way.mode, way.links);
    }
    if (foundAgain_) return opened;
    FindAgain();
  }
}

// The folder has changed since it was listed: what a new listing finds is the file, for the
// rest of the pass too.
void FoundName::FindAgain() {
  foundAgain_ = true;
  found_ = LookUpNow(wanted_);
  RefuseSeveral(wanted_, found_, where_);
  PassNames::FoundAgain(wanted_, found_);
}

// A name taken since the listing is looked for first, once.
bool FoundName::CreateEmpty(SystemFile& file) {
  const SystemResult created = file.Create(Stored());
  if (NameTaken(created.error) && !foundAgain_) return false;
  if (created.Failed()) Fail(*createKind_, created.error);
  const SystemResult closed = file.Close();
  if (closed.Failed()) Fail(FileOperation::kClose, closed.error);
  if (createKind_ == FileOperation::kCreateDatabase)
    CurrentRun().NoteMissingDatabase(Stored(), true);
  return true;
}

void FoundName::Fail(FileOperation operation, int error) const {
  const std::string_view reason = LinkReason(Stored(), links_, error);
  Raise(FailureCodeFor(operation, error), {Stored(), reason.empty() ? error : 0, reason}, where_);
}

void FailFileOperation(std::string_view name, FileOperation operation, int error,
                       CodeLocation where) {
  Raise(FailureCodeFor(operation, error), {name, error, {}}, where);
}

// While the note is opened, the only other file open is the database.
void RefuseWhenAlreadyOpen(SystemFile& file, std::string_view name, CodeLocation where) {
  // The file itself must not be entered in the list before this check, or it would match its own
  // identity and be refused.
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
