#include "conversion/block_rewrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/file_bytes.h"
#include "support/listed_open.h"
#include "support/report_pattern.h"
#include "support/system_call_counts.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

constexpr const char* kDatabase = "allfiles.dat";
// The notes file is compared byte for byte, so the line end is spelled out as CR LF.
const std::string kNoteLine = "found an e at end\r\n";

// Texts put into a block of every byte value, each at its 1-based position.
using Placements = std::vector<std::pair<std::size_t, std::string>>;

std::string BlockWith(const Placements& placements) {
  // The background holds no reference of its own, which the case EveryByteValueHoldsNone confirms,
  // so whatever is found comes from the placements.
  std::string bytes = EveryByteValue(1024);
  for (const auto& [position, text] : placements) bytes = Placed(bytes, position, text);
  return bytes;
}

// The text must not be longer than a block, as the copy has no limit of its own; behind a shorter
// one the block stays zero.
Block AsBlock(std::string_view bytes) {
  Block block{};
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

using Finder = void (*)(const Block&, char, DriveReferences&);

// The letters' positions of the references that the finder gives, 1-based.
std::vector<std::size_t> FoundBy(Finder find, const Block& block, char letter = 'E') {
  DriveReferences found;
  found.count = 999;  // what a block before left
  find(block, letter, found);
  return {found.at.begin(), found.at.begin() + static_cast<std::ptrdiff_t>(found.count)};
}

// The plain reference: every colon whose byte before, inside the block, is the upper-case
// letter or its lower case.
std::vector<std::size_t> ReferencePositions(const Block& block, char letter = 'E') {
  const auto lower = static_cast<char>(std::tolower(letter));
  std::vector<std::size_t> positions;
  for (std::size_t colon = 1; colon < block.size(); ++colon) {
    const auto before = static_cast<char>(block[colon - 1]);
    if (block[colon] == ':' && (before == letter || before == lower)) positions.push_back(colon);
  }
  return positions;
}

struct FinderForm {
  const char* name;
  Finder find;
};

// Both forms go through the same table and the same random blocks, so they have to agree in every
// position and in the order.
const FinderForm kFinderForms[] = {{"Chosen", FindDriveReferences},
                                   {"Portable", FindDriveReferencesPortably}};

struct FinderCase {
  const char* name;
  Placements placements;
  std::vector<std::size_t> positions;
};

class FindDriveReferencesTest : public testing::TestWithParam<std::tuple<FinderForm, FinderCase>> {
};

TEST_P(FindDriveReferencesTest, GivesTheLetterOfEveryReferenceFromLeftToRight) {
  const auto& [form, c] = GetParam();
  const Block block = AsBlock(BlockWith(c.placements));
  EXPECT_EQ(FoundBy(form.find, block), c.positions);
  // The plain loop is held against the table too, since the random test takes its answers as the
  // right ones.
  EXPECT_EQ(ReferencePositions(block), c.positions);
}

// Every 2 bytes from `first` on, for `count` references in a row.
std::vector<std::size_t> EveryOther(std::size_t first, std::size_t count) {
  std::vector<std::size_t> positions;
  // EveryOther(1, 512) gives 1, 3, 5 and so on up to 1023.
  for (std::size_t i = 0; i < count; ++i) positions.push_back(first + 2 * i);
  return positions;
}

// A pair placed at 64 has its letter at index 63 and its colon at index 64, so a finder that works
// in steps of 16 or 64 bytes has to carry the letter over. The high-bit cases differ from a real
// match in bit 0x80 only. Bit 0x20 turns E (0x45) into e (0x65), but the same masking on the colon
// would wrongly accept 0x1A for 0x3A.
INSTANTIATE_TEST_SUITE_P(
    Table, FindDriveReferencesTest,
    testing::Combine(
        testing::ValuesIn(kFinderForms),
        testing::Values(
            FinderCase{"EveryByteValueHoldsNone", {}, {}},
            FinderCase{"UpperE", {{500, "E:"}}, {500}},
            FinderCase{"LowerE", {{500, "e:"}}, {500}},
            FinderCase{"AtTheStart", {{1, "E:"}}, {1}},
            FinderCase{"EndingTheBlock", {{1023, "e:"}}, {1023}},
            FinderCase{"ECutByTheBlockEnd", {{1024, "E"}}, {}},
            FinderCase{"ColonCutByTheBlockStart", {{1, ":"}}, {}},
            FinderCase{"BothEndsCut", {{1, ":"}, {1024, "e"}}, {}},
            FinderCase{"ColonFirst", {{500, ":E"}}, {}},
            FinderCase{"TwoLettersBeforeTheColon", {{500, "EE:"}}, {501}},
            FinderCase{"UpperAndLowerBeforeTheColon", {{500, "eE:"}}, {501}},
            FinderCase{"TwoColons", {{500, "E::"}}, {500}},
            FinderCase{"ByteBetween", {{500, std::string("E\0:", 3)}}, {}},
            FinderCase{"OtherLetter", {{500, "F:"}}, {}},
            // 0x90 is the capital E with acute accent of code page 437.
            FinderCase{"AccentedE", {{500, "\x90:"}}, {}},
            FinderCase{"BytesWithTheHighBitOfE", {{500, "\xC5:"}, {600, "\xE5:"}}, {}},
            FinderCase{"ByteWithTheHighBitOfTheColon", {{500, "E\xBA"}}, {}},
            FinderCase{"OtherCaseBitOfTheColon", {{500, "E\x1A"}}, {}},
            FinderCase{"AcrossSixteenByteSteps", {{16, "E:"}, {32, "e:"}, {48, "E:"}}, {16, 32, 48}},
            FinderCase{"AcrossWordsOf64Bytes",
                       {{64, "E:"}, {128, "e:"}, {192, "E:"}, {960, "E:"}},
                       {64, 128, 192, 960}},
            FinderCase{"LetterEndingAWordWithoutColon", {{64, "Ex:"}}, {}},
            FinderCase{"SideBySide", {{40, "E:e:E:"}}, {40, 42, 44}},
            FinderCase{"OnlyLetters", {{1, std::string(1024, 'E')}}, {}},
            FinderCase{"WholeBlockOfReferences",
                       {{1, [] {
                           // 512 pairs fill the block, the most references it can hold, so the
                           // result needs room for that many.
                           std::string all;
                           while (all.size() < 1024) all += "E:";
                           return all;
                         }()}},
                       EveryOther(1, 512)})),
    [](const auto& info) {
      // Joins both names, as in "ChosenUpperE", because each case runs once per form and test
      // names have to be unique.
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

class FinderFormTest : public testing::TestWithParam<FinderForm> {};

// Every byte value before a colon and after a letter E, one value per block.
TEST_P(FinderFormTest, OnlyEOrLowerEBeforeAColonMakesAReference) {
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    // For E the second text is "EE" and only position 300 counts; for a colon the first is "::"
    // and only 700 counts.
    const Block block = AsBlock(BlockWith({{300, byte + ":"}, {700, "E" + byte}}));
    std::vector<std::size_t> expected;
    if (value == 'E' || value == 'e') expected.push_back(300);
    if (value == ':') expected.push_back(700);
    EXPECT_EQ(FoundBy(GetParam().find, block), expected) << "byte " << value;
  }
}

// Each letter finds the references of its own in either case, and those of no other letter.
TEST_P(FinderFormTest, FindsTheReferencesOfEachLetterAndOfNoOther) {
  std::string everyLetter;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    everyLetter += {letter, ':', static_cast<char>(std::tolower(letter)), ':'};
  }
  const Block block = AsBlock(BlockWith({{101, everyLetter}}));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::size_t at = 101 + 4 * static_cast<std::size_t>(letter - 'A');
    EXPECT_EQ(FoundBy(GetParam().find, block, letter), (std::vector{at, at + 2}))
        << "letter " << letter;
  }
}

// The bytes next in value to those that a reference is made of, and those that differ from
// them in the case bit or the top bit only.
std::string NeighboursOf(char letter) {
  const auto lower = static_cast<char>(std::tolower(letter));
  std::string bytes = {static_cast<char>(letter - 1),    static_cast<char>(letter + 1),
                       static_cast<char>(lower - 1),     static_cast<char>(lower + 1),
                       static_cast<char>(letter | 0x80), static_cast<char>(lower | 0x80)};
  return bytes + std::string("9;\xBA\x1A\x00\xFF", 6);
}

// Random blocks, from a few references in one to one in every two bytes, of a letter that
// changes from block to block; the other bytes are any values, or in every other block the
// neighbours in value of those that matter.
TEST_P(FinderFormTest, AgreesWithThePlainReferenceOnRandomBlocks) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    const auto letter = static_cast<char>('A' + round / 2 % 26);
    const std::string parts = {letter, static_cast<char>(std::tolower(letter)), ':'};
    const std::string neighbours = NeighboursOf(letter);
    const auto otherBytes = static_cast<unsigned>(1 + round % 64);
    Block block;
    for (auto& byte : block) {
      const unsigned pick = random() % (otherBytes + 3);
      if (pick < 3) {
        byte = static_cast<std::uint8_t>(parts[pick]);
      } else {
        byte = static_cast<std::uint8_t>(round % 2 == 0 ? neighbours[random() % neighbours.size()]
                                                        : random());
      }
    }
    ASSERT_EQ(FoundBy(GetParam().find, block, letter), ReferencePositions(block, letter))
        << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FinderFormTest, testing::ValuesIn(kFinderForms),
                         [](const auto& info) { return std::string(info.param.name); });

// Each test converts in a fresh current directory, with the counts of system calls at zero.
class FixBlockTest : public testing::Test {
 protected:
  void SetUp() override { ResetSystemCallCounts(); }
  void TearDown() override {
    EXPECT_FALSE(ListedOpen(kDatabase));
    EXPECT_FALSE(ListedOpen("problem"));
  }

  // Reads block `number` of a database holding `content` and fixes it as the pass would.
  void Fix(const std::string& content, std::int32_t number, DriveLetters letters = {}) {
    WriteBytes(kDatabase, content);
    file_.Open(kDatabase, state_.block);
    state_.blockNumber = static_cast<float>(number);
    file_.ReadBlock(number);
    FindDriveReferences(state_.block, letters.from, found_);
    FixBlock(state_, file_, found_, letters);
  }

  int Writes() { return SystemCallCountsOf(kDatabase).writes; }
  // Counts the system calls that write to the notes file, which is not the number of lines left in
  // it.
  int Notes() { return SystemCallCountsOf("problem").writes; }

  // state_ holds the buffer that file_ uses after Open, so it is declared first and destroyed
  // later.
  TemporaryDirectory directory_;
  ProgramState state_;
  BlockFile file_;
  DriveReferences found_;
};

struct FixCase {
  const char* name;
  Placements before;
  Placements after;
  int changes;  // also the writes of the block
  int notes;
  DriveLetters letters = {};
  std::string noteLine = kNoteLine;
};

class FixBlockTableTest : public FixBlockTest, public testing::WithParamInterface<FixCase> {};

TEST_P(FixBlockTableTest, ReplacesEveryMatchWithOneWriteEach) {
  const FixCase& c = GetParam();
  state_.changesNormal = 5;
  Fix(BlockWith(c.before), 1, c.letters);
  const std::string expected = BlockWith(c.after);
  EXPECT_EQ(std::string(state_.block.begin(), state_.block.end()), expected);
  file_.Close();
  EXPECT_EQ(ReadBytes(kDatabase), expected);
  EXPECT_EQ(Writes(), c.changes);
  EXPECT_EQ(state_.changesNormal, 5.0f + static_cast<float>(c.changes));
  EXPECT_EQ(Notes(), c.notes);
  EXPECT_EQ(ReadBytes("problem"), c.notes > 0 ? c.noteLine : "");
  EXPECT_EQ(std::filesystem::exists("problem"), c.notes > 0);
  EXPECT_EQ(state_.matchPos, 0.0f);
  EXPECT_EQ(state_.changedFlag, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FixBlockTableTest,
    testing::Values(
        FixCase{"BeginsWithE", {{1, "E:"}}, {{1, "F:"}}, 1, 0},
        FixCase{"LastTwoBytes", {{1023, "E:"}}, {{1023, "F:"}}, 1, 0},
        FixCase{"LowerE", {{300, "e:"}}, {{300, "F:"}}, 1, 0},
        FixCase{"TwoLettersEBeforeTheColon", {{300, "EE:"}}, {{300, "EF:"}}, 1, 0},
        FixCase{"UpperThenLowerE", {{300, "Ee:"}}, {{300, "EF:"}}, 1, 0},
        FixCase{"ThreeFromLeftToRight",
                {{3, "E:"}, {500, "e:"}, {1000, "E:"}},
                {{3, "F:"}, {500, "F:"}, {1000, "F:"}},
                3,
                0},
        FixCase{"SideBySide", {{40, "E:e:E:"}}, {{40, "F:F:F:"}}, 3, 0},
        FixCase{"WordEndingInE", {{40, "NAME:"}}, {{40, "NAMF:"}}, 1, 0},
        FixCase{
            "EndsInEWithOneMatch", {{100, "E:"}, {1024, "E"}}, {{100, "F:"}, {1024, "E"}}, 1, 2},
        FixCase{"EndsInEWithTwoMatches",
                {{1, "E:"}, {50, "e:"}, {1024, "E"}},
                {{1, "F:"}, {50, "F:"}, {1024, "E"}},
                2,
                3},
        FixCase{"EndsInLowerE", {{7, "E:"}, {1024, "e"}}, {{7, "F:"}, {1024, "e"}}, 1, 0},
        // Other letters: only their own references change, and only a block that ends in
        // the letter in upper case is noted, in the words of that letter.
        FixCase{"DToE",
                {{3, "D:"}, {50, "d:"}, {90, "E:"}, {120, "F:"}},
                {{3, "E:"}, {50, "E:"}, {90, "E:"}, {120, "F:"}},
                2,
                0,
                {'D', 'E'}},
        FixCase{"FToEEndingInF",
                {{3, "F:"}, {50, "E:"}, {1024, "F"}},
                {{3, "E:"}, {50, "E:"}, {1024, "F"}},
                1,
                2,
                {'F', 'E'},
                "found an f at end\r\n"},
        FixCase{"DToEEndingInD",
                {{3, "d:"}, {9, "DD:"}, {1024, "D"}},
                {{3, "E:"}, {9, "DE:"}, {1024, "D"}},
                2,
                3,
                {'D', 'E'},
                "found a d at end\r\n"},
        FixCase{"DToEEndingInLowerD",
                {{3, "D:"}, {1024, "d"}},
                {{3, "E:"}, {1024, "d"}},
                1,
                0,
                {'D', 'E'}},
        FixCase{
            "DToEEndingInE", {{3, "D:"}, {1024, "E"}}, {{3, "E:"}, {1024, "E"}}, 1, 0, {'D', 'E'}},
        FixCase{"AToZ", {{1, "a:"}, {1023, "A:"}}, {{1, "Z:"}, {1023, "Z:"}}, 2, 0, {'A', 'Z'}},
        FixCase{"ZToAEndingInZ",
                {{1, "Z:"}, {1024, "Z"}},
                {{1, "A:"}, {1024, "Z"}},
                1,
                2,
                {'Z', 'A'},
                "found a z at end\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixBlockTest, WritesTheBlockItHoldsAndNoOther) {
  const std::string content = EveryByteValue(3072);
  Fix(Placed(content, 1024 + 9, "e:"), 2);
  file_.Close();
  // Blocks 1 and 3 are compared as well, so a write at the wrong offset would be noticed.
  EXPECT_EQ(ReadBytes(kDatabase), Placed(content, 1024 + 9, "F:"));
  EXPECT_EQ(Writes(), 1);
}

// The buffer behind the short last block is zero bytes, so it never ends in "E".
TEST_F(FixBlockTest, ShortLastBlockIsConvertedAndKeepsItsLength) {
  // The letter is byte 470 and the colon byte 471 of a block that has 476 bytes, so the pair lies
  // inside the short part.
  const std::string content = Placed(EveryByteValue(1024 + 476), 1024 + 470, "E:");
  Fix(content, 2);
  EXPECT_FALSE(file_.AtEnd());
  file_.ReadBlock(3);
  EXPECT_TRUE(file_.AtEnd());
  file_.Close();
  EXPECT_EQ(ReadBytes(kDatabase), Placed(content, 1024 + 470, "F:"));
  EXPECT_EQ(Writes(), 1);
  EXPECT_EQ(Notes(), 0);
}

// Shared by two suites: `after` follows three changes in ChangeCounterTest and one cut pair in
// CutPairTest.
struct CounterCase {
  const char* name;
  float before;
  float after;
};

class ChangeCounterTest : public FixBlockTest, public testing::WithParamInterface<CounterCase> {};

// Single precision holds every whole number up to 16,777,216; adding 1 there changes nothing.
TEST_P(ChangeCounterTest, CountsInSinglePrecision) {
  state_.changesNormal = GetParam().before;
  Fix(BlockWith({{10, "E:"}, {20, "E:"}, {30, "E:"}}), 1);
  file_.Close();
  EXPECT_EQ(state_.changesNormal, GetParam().after);
  // The writes do not depend on the counter: all three take place even where it can no longer
  // grow.
  EXPECT_EQ(Writes(), 3);
}

// From 16777214 the three additions give 16777215, then 16777216, and the third is lost in
// rounding.
INSTANTIATE_TEST_SUITE_P(Table, ChangeCounterTest,
                         testing::Values(CounterCase{"FromZero", 0.0f, 3.0f},
                                         CounterCase{"ReachingTheLimit", 16777214.0f, 16777216.0f},
                                         CounterCase{"AtTheLimit", 16777216.0f, 16777216.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

class CutPairTest : public FixBlockTest, public testing::WithParamInterface<CounterCase> {};

// The letter that ends block 1 becomes F while block 2 is in hand, which stays as it was
// read; the count of cut pairs is single precision, as the other one is.
TEST_P(CutPairTest, LetterBecomesFAndIsCountedInSinglePrecision) {
  const std::string content = Placed(EveryByteValue(2048), 1024, "e:");
  WriteBytes(kDatabase, content);
  file_.Open(kDatabase, state_.block);
  file_.ReadBlock(2);
  const Block inHand = state_.block;
  state_.changesAdjust = GetParam().before;
  FixCutPair(state_, file_, 1, 'F');
  file_.Close();
  EXPECT_EQ(state_.block, inHand);
  EXPECT_EQ(ReadBytes(kDatabase), Placed(content, 1024, "F"));
  EXPECT_EQ(state_.changesAdjust, GetParam().after);
  EXPECT_EQ(state_.changesNormal, 0.0f);
  EXPECT_EQ(Writes(), 1);
  EXPECT_EQ(Notes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CutPairTest,
                         testing::Values(CounterCase{"FromZero", 0.0f, 1.0f},
                                         CounterCase{"ReachingTheLimit", 16777215.0f, 16777216.0f},
                                         CounterCase{"AtTheLimit", 16777216.0f, 16777216.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The note comes first in an iteration, so its failure leaves the block unwritten.
TEST_F(FixBlockTest, FailingNoteComesBeforeTheFirstWrite) {
  const std::string content = BlockWith({{10, "E:"}, {1024, "E"}});
  // A directory of that name makes opening the notes file fail. The block has both a match and a
  // final E, without which no note would be written.
  std::filesystem::create_directory("problem");
  EXPECT_EXIT((ReportOnStandardError(), Fix(content, 1)), testing::ExitedWithCode(75),
              "^" + ReportPattern("Path/File access error") + "$");
  // Fix ran only in the child, but both processes share the directory, so this reads what the
  // child left. The parent never opened the file and has nothing to close.
  EXPECT_EQ(ReadBytes(kDatabase), content);
}

// The block number is rounded to a whole number before each write; out of range it overflows.
TEST_F(FixBlockTest, BlockNumberOutOfRangeOverflowsBeforeTheWrite) {
  const std::string content = BlockWith({{10, "E:"}});
  EXPECT_EXIT(
      {
        ReportOnStandardError();
        WriteBytes(kDatabase, content);
        file_.Open(kDatabase, state_.block);
        file_.ReadBlock(1);
        state_.blockNumber = 3e9f;
        FindDriveReferences(state_.block, 'E', found_);
        FixBlock(state_, file_, found_, {});
      },
      testing::ExitedWithCode(6), "^" + ReportPattern("Overflow") + "$");
  EXPECT_EQ(ReadBytes(kDatabase), content);
}

struct NoteLineCase {
  char letter;
  const char* line;
};

class NoteLineTest : public testing::TestWithParam<NoteLineCase> {};

// "a" or "an" as the name of the letter is spoken.
TEST_P(NoteLineTest, NamesTheLetterInLowerCaseAfterItsArticle) {
  EXPECT_EQ(NoteLine(GetParam().letter).View(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLetter, NoteLineTest,
    testing::Values(NoteLineCase{'A', "found an a at end"}, NoteLineCase{'B', "found a b at end"},
                    NoteLineCase{'C', "found a c at end"}, NoteLineCase{'D', "found a d at end"},
                    NoteLineCase{'E', "found an e at end"}, NoteLineCase{'F', "found an f at end"},
                    NoteLineCase{'G', "found a g at end"}, NoteLineCase{'H', "found an h at end"},
                    NoteLineCase{'I', "found an i at end"}, NoteLineCase{'J', "found a j at end"},
                    NoteLineCase{'K', "found a k at end"}, NoteLineCase{'L', "found an l at end"},
                    NoteLineCase{'M', "found an m at end"}, NoteLineCase{'N', "found an n at end"},
                    NoteLineCase{'O', "found an o at end"}, NoteLineCase{'P', "found a p at end"},
                    NoteLineCase{'Q', "found a q at end"}, NoteLineCase{'R', "found an r at end"},
                    NoteLineCase{'S', "found an s at end"}, NoteLineCase{'T', "found a t at end"},
                    NoteLineCase{'U', "found a u at end"}, NoteLineCase{'V', "found a v at end"},
                    NoteLineCase{'W', "found a w at end"}, NoteLineCase{'X', "found an x at end"},
                    NoteLineCase{'Y', "found a y at end"}, NoteLineCase{'Z', "found a z at end"}),
    [](const auto& info) { return std::string(1, info.param.letter); });

}  // namespace
}  // namespace fdbutil
