#include "conversion/found_name.h"

#include <algorithm>

#include "conversion/link_reasons.h"
#include "conversion/pass_names.h"
#include "run/run_end.h"
#include "run/run_state.h"

namespace fdbutil {
namespace {

// How many of the spellings of a name that cannot be told apart the reason lists.
constexpr std::size_t kSpellingsShown = 4;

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
  return inPass != nullptr ? *inPass : FindInFolderNow(name);
}

}  // namespace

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
  found_ = FindInFolderNow(wanted_);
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

}  // namespace fdbutil
