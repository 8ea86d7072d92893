#pragma once
// The program's own reasons beside the report for a symbolic link in the way of an open.

#include <string_view>

#include "os/system_file.h"

namespace fdbutil {

// The reason for an open of `name` under `links` that failed with `error` at a symbolic link
// in place of the file: one to a missing file, one that its rule does not follow, or another
// user's in a shared folder. Empty where the system's reason says what happened, as for a
// loop of links, and for a name that is no link. A missing file, or a name taken, for a name
// that is a link is the link's missing target.
std::string_view LinkReason(std::string_view name, LinkRule links, int error);

}  // namespace fdbutil
