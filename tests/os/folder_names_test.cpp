/*
 * Checks how file names are found when case may differ. FindInAnyCase works on a given list of
 * names and needs no disk, SameInAnyCase compares two names, and NamesInFolder reads a real
 * folder, here a temporary one, and returns either names or the system's error number.
 */
#include "os/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

using Match = NameInFolder::Match;

// One listing and the result expected for "allfiles.dat". The stored name is the folder's own
// spelling when a single one is found; with none or several it stays the name asked for. The
// spellings are filled in only when there are several, so they default to empty.
struct LookupCase {
  const char* name;
  std::vector<std::string> folder;
  Match match;
  std::string stored;
  std::vector<std::string> spellings = {};
};

class FindInAnyCaseTest : public testing::TestWithParam<LookupCase> {};

TEST_P(FindInAnyCaseTest, FindsTheNameAsTheFolderStoresIt) {
  const NameInFolder found = FindInAnyCase(GetParam().folder, "allfiles.dat");
  EXPECT_EQ(found.match, GetParam().match);
  EXPECT_EQ(found.stored, GetParam().stored);
  EXPECT_EQ(found.spellings, GetParam().spellings);
}

// The several spellings come back in byte order, not in listing order: "ALLFILES.DAT" precedes
// "AllFiles.Dat". In the last row, byte 0x0E differs from the full stop 0x2E by the case bit alone
// and must not match. That literal is split because the letters "da" would otherwise be read as
// part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, FindInAnyCaseTest,
    testing::Values(
        LookupCase{"Exact", {"problem", "allfiles.dat"}, Match::kExact, "allfiles.dat"},
        LookupCase{"UpperCase", {"ALLFILES.DAT"}, Match::kOtherCase, "ALLFILES.DAT"},
        LookupCase{"MixedCase", {"AllFiles.Dat", "x"}, Match::kOtherCase, "AllFiles.Dat"},
        // The exact name wins over any other spelling, wherever it stands in the listing.
        LookupCase{"ExactAfterOthers",
                   {"ALLFILES.DAT", "AllFiles.Dat", "allfiles.dat"},
                   Match::kExact,
                   "allfiles.dat"},
        LookupCase{"SeveralSpellings",
                   {"AllFiles.Dat", "other", "ALLFILES.DAT"},
                   Match::kSeveral,
                   "allfiles.dat",
                   {"ALLFILES.DAT", "AllFiles.Dat"}},
        LookupCase{"Missing", {}, Match::kNone, "allfiles.dat"},
        // Longer or shorter names, and letters beyond ASCII, are other names.
        LookupCase{"OnlyLongerAndShorter",
                   {"ALLFILES.DAT.BAK", "allfiles.da", "xallfiles.dat"},
                   Match::kNone,
                   "allfiles.dat"},
        LookupCase{"OnlyAsciiLettersFold",
                   {"ALLF\xC4\xB0LES.DAT",
                    "allfiles\x0E"
                    "dat"},
                   Match::kNone,
                   "allfiles.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SameInAnyCase, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(SameInAnyCase("Problem", "pROBLEM"));
  EXPECT_FALSE(SameInAnyCase("problem", "problem "));
  EXPECT_FALSE(SameInAnyCase("[", "{"));  // 0x5B and 0x7B differ by the case bit alone
  // These bytes also differ by 0x20, and in Latin-1 they are one accented letter in two cases, yet
  // they stay different.
  EXPECT_FALSE(SameInAnyCase("\xC0", "\xE0"));
}

TEST(NamesInFolder, ListsTheNamesThatBeginWithAPrefixInAnyCase) {
  const TemporaryDirectory directory;
  // No two of these names differ by case alone, so a file system that ignores case still keeps
  // five files. "allfiles" is shorter than the prefix "allfiles.dat" and must be left out.
  for (const char* name : {"ALLFILES.DAT", "Problem.txt", "problem", "other", "allfiles"}) {
    WriteBytes(name, "");
  }
  const std::string_view prefixes[] = {"allfiles.dat", "problem"};
  FolderNames found = NamesInFolder(".", prefixes);
  EXPECT_EQ(found.error, 0);
  // The order in which a folder lists its entries is not fixed, so the names are sorted before
  // comparing.
  std::ranges::sort(found.names);
  EXPECT_EQ(found.names, (std::vector<std::string>{"ALLFILES.DAT", "Problem.txt", "problem"}));
}

#if defined(_WIN32)
constexpr int kMissingFolder = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr int kMissingFolder = ENOENT;
#endif

TEST(NamesInFolder, GivesTheErrorOfAFolderThatIsNotThere) {
  const std::string_view prefixes[] = {""};
  const FolderNames found = NamesInFolder("no-such-folder", prefixes);
  EXPECT_EQ(found.error, kMissingFolder);
  EXPECT_TRUE(found.names.empty());
}

}  // namespace
}  // namespace fdbutil
