/*
 * Looks a name up in a folder without regard to ASCII letter case. FindInFolderNow makes a listing
 * and passes it to FindInListing, which searches it with FindInAnyCase or, if it carries an error,
 * probes two spellings through FindByName. The two ways differ when several spellings exist: an
 * exact entry in a listing wins, while FindByName reports two distinct entries as kSeveral.
 */
#include "os/folder_names.h"

#include <algorithm>

#include "os/system_file.h"

namespace fdbutil {
namespace {

char FoldedCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string UpperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

bool ListedName(std::string_view name, std::span<const std::string_view> prefixes) {
  if (name == "." || name == "..") return false;
  return std::ranges::any_of(
      prefixes, [&](std::string_view prefix) { return BeginsInAnyCase(name, prefix); });
}

bool SameInAnyCase(std::string_view first, std::string_view second) {
  // With equal lengths, the prefix test covers both names whole.
  return first.size() == second.size() && BeginsInAnyCase(first, second);
}

bool BeginsInAnyCase(std::string_view name, std::string_view prefix) {
  // The size is tested first because std::equal reads prefix.size() characters of the name.
  return name.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), name.begin(),
                    [](char a, char b) { return FoldedCase(a) == FoldedCase(b); });
}

NameInFolder FindInAnyCase(std::span<const std::string> names, std::string_view name) {
  NameInFolder found{NameInFolder::Match::kNone, std::string(name), {}};
  for (const std::string& entry : names) {
    // Returns without the other spellings gathered so far.
    if (entry == name) return {NameInFolder::Match::kExact, std::string(name), {}};
    if (SameInAnyCase(entry, name)) found.spellings.push_back(entry);
  }
  if (found.spellings.size() == 1) {
    return {NameInFolder::Match::kOtherCase, found.spellings.front(), {}};
  }
  if (!found.spellings.empty()) {
    found.match = NameInFolder::Match::kSeveral;
    std::ranges::sort(found.spellings);
  }
  return found;
}

NameInFolder FindByName(std::string_view name) {
  const std::string upper = UpperCase(name);
  const FileStatus lowerEntry = StatusOfEntry(name);
  // A name without lower-case letters is its own upper case, so it is looked up once and can only
  // be kExact.
  const FileStatus upperEntry = upper == name ? lowerEntry : StatusOfEntry(upper);
  // Any error counts as not found, not just a missing file.
  const bool lowerFound = lowerEntry.error == 0;
  const bool upperFound = upperEntry.error == 0 && upper != name;
  if (lowerFound && upperFound && lowerEntry.identity != upperEntry.identity) {
    // Upper case goes first to keep byte order: 'A' is 65, 'a' is 97.
    return {NameInFolder::Match::kSeveral, std::string(name), {upper, std::string(name)}};
  }
  if (lowerFound) return {NameInFolder::Match::kExact, std::string(name), {}};
  if (upperFound) return {NameInFolder::Match::kOtherCase, upper, {}};
  return {NameInFolder::Match::kNone, std::string(name), {}};
}

NameInFolder FindInListing(const FolderNames& listed, std::string_view name) {
  if (listed.error != 0) return FindByName(name);
  return FindInAnyCase(listed.names, name);
}

NameInFolder FindInFolderNow(std::string_view name) {
  const std::string_view wanted[] = {name};
  return FindInListing(NamesInFolder(".", wanted), name);
}

}  // namespace fdbutil
