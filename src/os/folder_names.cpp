/*
 * Matches names with only A to Z folded, both to pick a folder's entries by prefix and to look one
 * name up; equality is a prefix match at equal length.
 */
#include "os/folder_names.h"

#include <algorithm>

namespace fdbutil {
namespace {

char FoldedCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ListedName(std::string_view name, std::span<const std::string_view> prefixes) {
  if (name == "." || name == "..") return false;
  return std::ranges::any_of(
      prefixes, [&](std::string_view prefix) { return BeginsInAnyCase(name, prefix); });
}

bool SameInAnyCase(std::string_view first, std::string_view second) {
  return first.size() == second.size() && BeginsInAnyCase(first, second);
}

bool BeginsInAnyCase(std::string_view name, std::string_view prefix) {
  // The length is checked first, since std::equal would read past the end of a shorter name.
  return name.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), name.begin(),
                    [](char a, char b) { return FoldedCase(a) == FoldedCase(b); });
}

NameInFolder FindInAnyCase(std::span<const std::string> names, std::string_view name) {
  NameInFolder found{NameInFolder::Match::kNone, std::string(name), {}};
  for (const std::string& entry : names) {
    // The exact name wins even after other spellings were collected: for "a" among "A" and "a",
    // the result is kExact with no spellings.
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

}  // namespace fdbutil
