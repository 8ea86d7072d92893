#include "conversion/link_reasons.h"

#include "os/error_mapping.h"

namespace fdbutil {
namespace {

constexpr std::string_view kLinkToMissingFile = "is a symbolic link to a missing file";
constexpr std::string_view kLinkNotFollowed = "is a symbolic link (not followed)";
constexpr std::string_view kOtherUsersLink = "is another user's symbolic link in a shared folder";

}  // namespace

std::string_view LinkReason(std::string_view name, LinkRule links, int error) {
  const bool leadsNowhere = NamesMissingFile(error) || NameTaken(error);
  if (!leadsNowhere && !StoppedAtLink(error)) return {};
  if (StatusOfEntry(name).kind != FileKind::kSymbolicLink) return {};
  if (leadsNowhere) return kLinkToMissingFile;
  if (links == LinkRule::kFollowNone) return kLinkNotFollowed;
  return FollowsLink(name, links) ? std::string_view{} : kOtherUsersLink;
}

}  // namespace fdbutil
