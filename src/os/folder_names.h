#pragma once
// The names of a folder, and a name looked up among them as a file system that ignores letter
// case finds it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fdbutil {

// Whether two names are the same when an ASCII letter counts the same in either case; every
// other byte must be equal.
bool SameInAnyCase(std::string_view first, std::string_view second);
// Whether `name` begins with `prefix` in that sense.
bool BeginsInAnyCase(std::string_view name, std::string_view prefix);

// The names in a folder that begin with one of `prefixes`, ASCII letter case aside, without
// "." and "..", or the error that kept them from being read.
struct [[nodiscard]] FolderNames {
  int error = 0;
  std::vector<std::string> names;
};
FolderNames NamesInFolder(std::string_view folder, std::span<const std::string_view> prefixes);
// Whether NamesInFolder lists an entry of that name.
bool ListedName(std::string_view name, std::span<const std::string_view> prefixes);

// How the names of a folder hold a name, ASCII letter case aside: the name itself, exactly
// one other spelling of it, several other spellings and not the name itself, or none.
struct NameInFolder {
  enum class Match { kExact, kOtherCase, kSeveral, kNone };

  Match match = Match::kNone;
  // The name to open: the one other spelling for kOtherCase, otherwise the name itself.
  std::string stored;
  // For kSeveral, every spelling found, in byte order.
  std::vector<std::string> spellings;
};
NameInFolder FindInAnyCase(std::span<const std::string> names, std::string_view name);

// For a folder whose names cannot be read: the lower-case `name` as FindInAnyCase finds it
// among the two spellings that a copy from DOS has, `name` and `name` in upper case, each
// looked up by itself, which needs only the right to search the folder. One of them found is
// kExact or kOtherCase; both found are kSeveral, unless they are one entry, which a file
// system that ignores case finds under either spelling; neither is kNone. No other spelling
// (AllFiles.Dat) can be found this way.
NameInFolder FindByName(std::string_view name);

// The lower-case `name` as the listing `listed` holds it (FindInAnyCase), or, where the folder
// could not be listed, as FindByName finds it.
NameInFolder FindInListing(const FolderNames& listed, std::string_view name);
// The same in a listing of the current folder made now for that name alone.
NameInFolder FindInFolderNow(std::string_view name);

}  // namespace fdbutil
