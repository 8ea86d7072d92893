/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the keys it gives with expected ones.
 * Tables of cases drive the parameterised suites, and the plain tests after them look at single
 * steps of the decoder. The helpers share one cycle: Feed bytes, take keys with Next(false) while
 * more input may follow, then with Next(true) once the input is quiet, after which nothing may be
 * pending. The same table runs with the input whole and split into single bytes, so read
 * boundaries must not change the result. A third helper adds pauses between pieces, which decide
 * whether late bytes belong to an abandoned sequence or are new keys.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/linux/character_set.h"
#include "support/key_texts.h"

namespace fdbutil {
namespace {

using namespace std::string_literals;

using namespace key_texts;

// Takes keys until Next has none to give. A dropped sequence comes out as a value of its own,
// kDropped, so it does not end the loop. With inputQuiet false an unfinished sequence stays in the
// decoder for the next Feed; with true it is settled now.
std::vector<DecodedKey> Drain(KeyDecoder& decoder, bool inputQuiet) {
  std::vector<DecodedKey> keys;
  while (auto key = decoder.Next(inputQuiet)) keys.push_back(*key);
  return keys;
}

// The two vectors must be different objects, since inserting a vector's own range into itself is
// undefined.
void Append(std::vector<DecodedKey>& keys, const std::vector<DecodedKey>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
}

// Everything arrives in one read; the input then goes quiet.
std::vector<DecodedKey> DecodeAtOnce(const std::string& input, TypedCharacters typed = {}) {
  KeyDecoder decoder(typed);
  decoder.Feed(input);
  // The order of the two drains matters: the first takes what is complete without a pause, the
  // second settles the tail. For ESC [ A the first gives Scan(72) and the second nothing; for a
  // lone ESC the first gives nothing and the second Char(27).
  std::vector<DecodedKey> keys = Drain(decoder, false);
  Append(keys, Drain(decoder, true));
  // A decoder that still held bytes after the quiet drain would keep its caller waiting for a key
  // that cannot come. EXPECT rather than ASSERT, because the function has to return its keys.
  EXPECT_FALSE(decoder.HasPending());
  return keys;
}

// Every byte arrives in a read of its own, never with a quiet pause in between.
std::vector<DecodedKey> DecodeByteByByte(const std::string& input, TypedCharacters typed = {}) {
  KeyDecoder decoder(typed);
  std::vector<DecodedKey> keys;
  for (const char byte : input) {
    // The count-and-character constructor keeps a zero byte as a string of length one, which the
    // CtrlSpace case needs.
    decoder.Feed(std::string(1, byte));
    // Draining after each byte forces the decoder to judge every prefix. For ESC [ A the first two
    // rounds must add nothing and the third adds Scan(72); a decoder that gave up early would add
    // Char(27) or Scan(26) instead.
    Append(keys, Drain(decoder, false));
  }
  Append(keys, Drain(decoder, true));
  EXPECT_FALSE(decoder.HasPending());
  return keys;
}

// One input and the keys it must give, however the bytes are split into reads. A sequence or
// character that stands for no key still needs its kDropped entry, so the list also fixes how many
// drops there are.
struct DecodeCase {
  const char* name;
  std::string input;
  std::vector<DecodedKey> keys;
};

// GoogleTest finds this by argument-dependent lookup and so shows the case's name in its messages
// rather than the bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

// These strings have to stay above the tables: objects in one source file are initialised in the
// order of their definition, and the tables build their inputs from them at start-up.
const std::string kEsc = "\x1b";
const std::string kCsi = "\x1b[";
const std::string kSs3 = "\x1bO";

// Some literals are split in two, such as "\x80" "a", because a hex escape takes in all hex digits
// that follow and 'a' is one. The zero byte of CtrlSpace needs the s suffix, since a plain literal
// converted to a string would end before it.
const DecodeCase kCases[] = {
    // Keys with a character code.
    {"Letter", "a", {Char('a')}},
    {"UpperCase", "Z", {Char('Z')}},
    {"Blank", " ", {Char(' ')}},
    {"Digits", "12", {Char('1'), Char('2')}},
    {"Tilde", "~", {Char('~')}},
    {"Enter", "\r", {Char(13)}},
    {"LineFeed", "\n", {Char(10)}},
    {"BackspaceAsDel", "\x7f", {Char(8)}},
    {"BackspaceAsCtrlH", "\b", {Char(8)}},
    {"Tab", "\t", {Char(9)}},
    {"CtrlA", "\x01", {Char(1)}},
    {"CtrlC", "\x03", {Char(3)}},
    {"CtrlZ", "\x1a", {Char(26)}},
    {"CtrlSpace", "\0"s, {Scan(3)}},
    {"LoneEsc", kEsc, {Char(27)}},
    {"EscEsc", kEsc + kEsc, {Char(27), Char(27)}},
    {"ThreeEsc", kEsc + kEsc + kEsc, {Char(27), Char(27), Char(27)}},
    {"EscBeforeSequence", kEsc + kCsi + "A", {Char(27), Scan(72)}},

    // Function keys.
    {"F1Ss3", kSs3 + "P", {Scan(59)}},
    {"F2Ss3", kSs3 + "Q", {Scan(60)}},
    {"F3Ss3", kSs3 + "R", {Scan(61)}},
    {"F4Ss3", kSs3 + "S", {Scan(62)}},
    {"F1Csi", kCsi + "11~", {Scan(59)}},
    {"F4Csi", kCsi + "14~", {Scan(62)}},
    {"F5", kCsi + "15~", {Scan(63)}},
    {"F6", kCsi + "17~", {Scan(64)}},
    {"F7", kCsi + "18~", {Scan(65)}},
    {"F8", kCsi + "19~", {Scan(66)}},
    {"F9", kCsi + "20~", {Scan(67)}},
    {"F10", kCsi + "21~", {Scan(68)}},
    {"F11", kCsi + "23~", {Scan(133)}},
    {"F12", kCsi + "24~", {Scan(134)}},
    {"F1Linux", kCsi + "[A", {Scan(59)}},
    {"F3Linux", kCsi + "[C", {Scan(61)}},
    {"F5Linux", kCsi + "[E", {Scan(63)}},

    // Cursor and editing keys.
    {"UpCsi", kCsi + "A", {Scan(72)}},
    {"DownCsi", kCsi + "B", {Scan(80)}},
    {"RightCsi", kCsi + "C", {Scan(77)}},
    {"LeftCsi", kCsi + "D", {Scan(75)}},
    {"UpSs3", kSs3 + "A", {Scan(72)}},
    {"DownSs3", kSs3 + "B", {Scan(80)}},
    {"RightSs3", kSs3 + "C", {Scan(77)}},
    {"LeftSs3", kSs3 + "D", {Scan(75)}},
    {"HomeCsiH", kCsi + "H", {Scan(71)}},
    {"HomeSs3H", kSs3 + "H", {Scan(71)}},
    {"HomeCsi1", kCsi + "1~", {Scan(71)}},
    {"HomeCsi7", kCsi + "7~", {Scan(71)}},
    {"EndCsiF", kCsi + "F", {Scan(79)}},
    {"EndSs3F", kSs3 + "F", {Scan(79)}},
    {"EndCsi4", kCsi + "4~", {Scan(79)}},
    {"EndCsi8", kCsi + "8~", {Scan(79)}},
    {"PageUp", kCsi + "5~", {Scan(73)}},
    {"PageDown", kCsi + "6~", {Scan(81)}},
    {"Insert", kCsi + "2~", {Scan(82)}},
    {"Delete", kCsi + "3~", {Scan(83)}},
    {"ShiftTab", kCsi + "Z", {Scan(15)}},
    {"KeysInARow",
     kCsi + "A" + kSs3 + "P" + "x" + kCsi + "6~",
     {Scan(72), Scan(59), Char('x'), Scan(81)}},

    // Modified keys give their base key.
    {"CtrlUp", kCsi + "1;5A", {Scan(72)}},
    {"AltLeft", kCsi + "1;3D", {Scan(75)}},
    {"ShiftF1", kCsi + "1;2P", {Scan(59)}},
    {"CtrlF4", kCsi + "1;5S", {Scan(62)}},
    {"ShiftF5", kCsi + "15;2~", {Scan(63)}},
    {"CtrlPageUp", kCsi + "5;5~", {Scan(73)}},
    {"ShiftDelete", kCsi + "3;2~", {Scan(83)}},
    {"ModifierWithEventType", kCsi + "1;5:1A", {Scan(72)}},
    {"ShiftF1Ss3", kSs3 + "2P", {Scan(59)}},
    {"ShiftUpRxvt", kCsi + "a", {Scan(72)}},
    {"CtrlLeftRxvt", kSs3 + "d", {Scan(75)}},
    {"ShiftInsertRxvt", kCsi + "2$", {Scan(82)}},
    {"CtrlPageUpRxvt", kCsi + "5^", {Scan(73)}},
    {"CtrlShiftDeleteRxvt", kCsi + "3@", {Scan(83)}},
    {"ShiftF3AsF13", kCsi + "25~", {Scan(61)}},
    {"ShiftF10AsF20", kCsi + "34~", {Scan(68)}},

    // The application keypad.
    {"KeypadDigit", kSs3 + "q", {Char('1')}},
    {"KeypadZero", kSs3 + "p", {Char('0')}},
    {"KeypadStar", kSs3 + "j", {Char('*')}},
    {"KeypadEnter", kSs3 + "M", {Char(13)}},

    // Sequences that are no key are dropped as one.
    {"PasteMarks", kCsi + "200~hi" + kCsi + "201~", {kDropped, Char('h'), Char('i'), kDropped}},
    {"FocusIn", kCsi + "I", {kDropped}},
    {"FocusOut", kCsi + "O", {kDropped}},
    {"SgrMouse", kCsi + "<0;12;5M" + "x", {kDropped, Char('x')}},
    {"OldMouse", kCsi + "M !1" + "x", {kDropped, Char('x')}},
    {"CursorReport", kCsi + "24;80R", {kDropped}},
    {"PrivateReport", kCsi + "?1;2c", {kDropped}},
    {"UnknownFinal", kCsi + "x", {kDropped}},
    {"UnknownNumber", kCsi + "9~", {kDropped}},
    {"HugeNumber", kCsi + "99999999999999~", {kDropped}},
    {"UnknownSs3", kSs3 + "z", {kDropped}},
    {"WithIntermediate", kCsi + "1 q" + "x", {kDropped, Char('x')}},
    {"DollarAfterSeparator", kCsi + "2;1$y" + "x", {kDropped, Char('x')}},
    {"UnknownLinuxKey", kCsi + "[Z", {kDropped, Char('Z')}},
    {"LongGarbage", kCsi + std::string(1000, '1') + "A" + "x", {kDropped, Char('x')}},
    {"LongGarbageUnfinished", kCsi + std::string(1000, ';'), {kDropped}},

    // Sequences cut short.
    {"UnfinishedCsi", kCsi + "1;", {kDropped}},
    {"UnfinishedLinuxKey", kCsi + "[", {kDropped}},
    {"UnfinishedMouse", kCsi + "M !", {kDropped}},
    {"CsiBrokenByEsc", kCsi + "1" + kCsi + "A", {kDropped, Scan(72)}},
    {"CsiBrokenByEnter", kCsi + "15\r", {kDropped, Char(13)}},

    // Alt keys.
    {"AltLower", kEsc + "q", {Scan(16)}},
    {"AltUpper", kEsc + "Q", {Scan(16)}},
    {"AltO", kEsc + "o", {Scan(24)}},
    {"AltShiftOThenQuiet", kSs3, {Scan(24)}},
    {"AltOpenBracketThenQuiet", kCsi, {Scan(26)}},
    {"AltShiftOThenCtrlC", kSs3 + "\x03", {Scan(24), Char(3)}},
    {"AltOpenBracketThenEsc", kCsi + kEsc, {Scan(26), Char(27)}},
    {"Alt1", kEsc + "1", {Scan(120)}},
    {"Alt9", kEsc + "9", {Scan(128)}},
    {"Alt0", kEsc + "0", {Scan(129)}},
    {"AltMinus", kEsc + "-", {Scan(130)}},
    {"AltEquals", kEsc + "=", {Scan(131)}},
    {"AltCloseBracket", kEsc + "]", {Scan(27)}},
    {"AltSemicolon", kEsc + ";", {Scan(39)}},
    {"AltBackslash", kEsc + "\\", {Scan(43)}},
    {"AltSlash", kEsc + "/", {Scan(53)}},
    {"AltBackspace", kEsc + "\x7f", {Scan(14)}},
    {"AltEnter", kEsc + "\r", {Scan(28)}},
    {"AltTab", kEsc + "\t", {Scan(165)}},
    {"AltShiftedPunctuationIsTheKey", kEsc + "!", {Char('!')}},
    {"AltSpaceIsTheKey", kEsc + " ", {Char(' ')}},
    {"AltCtrlAIsTheKey", kEsc + "\x01", {Char(1)}},
    {"AltAccentedIsTheKey", kEsc + "\xc3\xa9", {Char(130)}},
    {"AltWithoutCp437IsDropped", kEsc + "\xe2\x82\xac", {kDropped}},

    // UTF-8 to code page 437.
    {"EAcute", "\xc3\xa9", {Char(130)}},
    {"UUmlaut", "\xc3\xbc", {Char(129)}},
    {"Pound", "\xc2\xa3", {Char(156)}},
    {"NoBreakSpace", "\xc2\xa0", {Char(255)}},
    {"LightShade", "\xe2\x96\x91", {Char(176)}},
    {"Euro", "\xe2\x82\xac", {kDropped}},
    {"C1Control", "\xc2\x85", {kDropped}},
    {"Emoji", "\xf0\x9f\x98\x80", {kDropped}},
    {"MixedText",
     "a\xc3\xa9\xe2\x82\xac"
     "b",
     {Char('a'), Char(130), kDropped, Char('b')}},

    // Invalid UTF-8: dropped byte by byte, without taking the bytes that follow.
    {"StrayContinuation",
     "\x80"
     "a",
     {kDropped, Char('a')}},
    {"ByteFF", "\xff", {kDropped}},
    {"OverlongSlash", "\xc0\xaf", {kDropped, kDropped}},
    {"OverlongThreeBytes", "\xe0\x80\xaf", {kDropped, kDropped, kDropped}},
    {"Surrogate", "\xed\xa0\x80", {kDropped, kDropped, kDropped}},
    {"BeyondUnicode", "\xf4\x90\x80\x80", {kDropped, kDropped, kDropped, kDropped}},
    {"LeadThenLetter",
     "\xc3"
     "a",
     {kDropped, Char('a')}},
    {"CutThreeByteForm",
     "\xe2\x82"
     "x",
     {kDropped, Char('x')}},
    {"LeadThenSequence", "\xc3" + kCsi + "A", {kDropped, Scan(72)}},
    {"CutAtQuiet", "\xe2\x82", {kDropped}},
};

// Holds no state; it only ties the case type to the two tests below, so that both run over the
// same table.
class KeyDecoderTableTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTableTest, GivesTheKeysFromOneRead) {
  EXPECT_EQ(Describe(DecodeAtOnce(GetParam().input)), Describe(GetParam().keys));
}

// Repeats the table with the worst possible split. LongGarbage, for example, becomes over a
// thousand reads and must still give one kDropped followed by Char('x').
TEST_P(KeyDecoderTableTest, GivesTheSameKeysFromSplitReads) {
  EXPECT_EQ(Describe(DecodeByteByByte(GetParam().input)), Describe(GetParam().keys));
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, KeyDecoderTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                           // The case name becomes part of the test name, so it must be unique
                           // within its table and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Keys from a terminal whose locale has another character set than UTF-8: it sends the bytes
// of that set.
struct CharacterSetCase {
  const char* name;
  const char* set;
  // Given by hand because these tests set no locale that could tell it. It goes to
  // CharacterSetNamed together with the set's name.
  bool singleByte;
  std::string input;
  std::vector<DecodedKey> keys;
};

void PrintTo(const CharacterSetCase& c, std::ostream* out) {
  *out << c.name;
}

// The expected keys depend on the set as much as on the bytes. In UTF-8 the byte E2 opens a
// three-byte form and would be held; in Latin-1 it is a whole character and gives Char(131) at
// once. In the multi-byte sets a trailing byte can look like ASCII: 81 31 81 32 contains the codes
// of '1' and '2', yet must give a single kDropped.
const CharacterSetCase kCharacterSetCases[] = {
    {"Latin1EAcute", "ISO-8859-1", true, "\xe9", {Char(130)}},
    {"Latin1NoUtf8Lead",
     "ISO-8859-1",
     true,
     "\xe2"
     "1",
     {Char(131), Char('1')}},
    {"Latin1Utf8BytesAreTwoCharacters", "ISO-8859-1", true, "\xc3\xa9", {kDropped, kDropped}},
    // An 8-bit terminal's Meta sets the top bit: Alt+1 arrives as "±", never as "1".
    {"Latin1MetaOne", "ISO-8859-1", true, "\xb1", {Char(241)}},
    {"Latin1C1Control", "ISO-8859-1", true, "\x85", {kDropped}},
    {"Latin1AltAccented", "ISO-8859-1", true, kEsc + "\xe9", {Char(130)}},
    {"Latin1Sequence", "ISO-8859-1", true, kCsi + "A", {Scan(72)}},
    {"Koi8Cyrillic",
     "KOI8-R",
     true,
     "\xc1"
     "2",
     {kDropped, Char('2')}},
    // A character of another multi-byte set is dropped whole: the digits inside GB18030's
    // four-byte form (here U+060C) never become keys.
    {"Gb18030TwoBytes", "GB18030", false, "\xa8\xa6", {kDropped}},
    {"Gb18030FourBytes", "GB18030", false, "\x81\x31\x81\x32", {kDropped}},
    {"Gb18030ThenKey",
     "GB18030",
     false,
     "\x81\x31\x81\x32"
     "2",
     {kDropped, Char('2')}},
    {"Gb18030Cut", "GB18030", false, "\x81\x31", {kDropped}},
    {"Gb18030CutByLetter",
     "GB18030",
     false,
     "\x81\x31"
     "x",
     {kDropped, Char('x')}},
    {"Gb18030LeadThenSequence", "GB18030", false, "\x81" + kCsi + "A", {kDropped, Scan(72)}},
    {"Big5TrailInAscii",
     "BIG5",
     false,
     "\xa4\x40"
     "1",
     {kDropped, Char('1')}},
};

class KeyDecoderCharacterSetTest : public testing::TestWithParam<CharacterSetCase> {
 protected:
  // Builds the decoder's table from the current case. Only the typed half of the character set
  // matters here, as nothing is drawn. It reads GetParam, so it can be called only while a
  // parameterised test runs.
  TypedCharacters Typed() const {
    return CharacterSetNamed(GetParam().set, GetParam().singleByte).typed;
  }
};

TEST_P(KeyDecoderCharacterSetTest, GivesTheKeysFromOneRead) {
  EXPECT_EQ(Describe(DecodeAtOnce(GetParam().input, Typed())), Describe(GetParam().keys));
}

// With single bytes per read the decoder has to hold the start of a multi-byte character. After 81
// 31 it may not give Char('1'), because 81 32 can still follow.
TEST_P(KeyDecoderCharacterSetTest, GivesTheSameKeysFromSplitReads) {
  EXPECT_EQ(Describe(DecodeByteByByte(GetParam().input, Typed())), Describe(GetParam().keys));
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, KeyDecoderCharacterSetTest,
                         testing::ValuesIn(kCharacterSetCases),
                         [](const testing::TestParamInfo<CharacterSetCase>& info) {
                           return std::string(info.param.name);
                         });

// Pieces of input as a slow link delivers them, each followed by a pause of some length.
enum class Pause {
  kNone,   // the next piece follows at once
  kQuiet,  // longer than the escape wait: what is held is final
  kLong,   // longer than the rest of a sequence can lag behind: later bytes are new keys
};

// The pause belongs to the end of the piece, so it affects how the following piece is taken. The
// default lets the tables write a piece as its bytes alone.
struct Piece {
  std::string bytes;
  Pause after = Pause::kNone;
};

// Here the split is part of the case: the same bytes with other pauses may give other keys, so
// these cases cannot join the table that is run with both ways of reading.
struct SplitCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<DecodedKey> keys;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.name;
}

// Plays the pieces into one decoder, which carries its memory of an abandoned sequence from piece
// to piece. For F1AfterEsc, ESC gives nothing at first, then Char(27) at the quiet drain; "[11~"
// then arrives promptly and is recognised as the rest, giving one kDropped.
std::vector<DecodedKey> DecodePieces(const std::vector<Piece>& pieces) {
  KeyDecoder decoder;
  std::vector<DecodedKey> keys;
  // Describes the gap before the piece about to be fed. Nothing comes before the first one, so it
  // starts as prompt.
  auto arrival = KeyDecoder::Arrival::kPrompt;
  for (const Piece& piece : pieces) {
    decoder.Feed(piece.bytes, arrival);
    Append(keys, Drain(decoder, false));
    // Both kinds of pause outlast the escape wait, so either one settles what is held. They differ
    // only in how the next piece is fed.
    if (piece.after != Pause::kNone) Append(keys, Drain(decoder, true));
    // Set after the feed, for the next round. A quiet pause still counts as prompt, since the rest
    // of a sequence can lag that far; only the long one makes "[1" after ESC two keys, Char('[')
    // and Char('1'), instead of a drop.
    arrival =
        piece.after == Pause::kLong ? KeyDecoder::Arrival::kLate : KeyDecoder::Arrival::kPrompt;
  }
  // Settles a last piece that has no pause of its own. Where it had one, as in EscAfterEsc, this
  // drain must find nothing more, or the case would get a key too many.
  Append(keys, Drain(decoder, true));
  EXPECT_FALSE(decoder.HasPending());
  return keys;
}

// Lets the table below write kQuiet without its enum's name.
constexpr Pause kQuiet = Pause::kQuiet;
const DecodedKey kEscKey = Char(27);

// Every quiet pause inside a remainder closes one drop and leaves the decoder waiting for more.
// RestSplitAgain shows it: ESC gives Char(27), "[1" and its pause give kDropped, and "1~" gives a
// second kDropped.
const SplitCase kSplitCases[] = {
    // The rest of a sequence after the quiet pause gave up on it: dropped as one key.
    {"F1AfterEsc", {{kEsc, kQuiet}, {"[11~"}}, {kEscKey, kDropped}},
    {"ShiftUpAfterEsc", {{kEsc, kQuiet}, {"[1;2A"}}, {kEscKey, kDropped}},
    {"F2AfterCsi", {{kCsi, kQuiet}, {"12~"}}, {Scan(26), kDropped}},
    {"F1Ss3AfterEsc", {{kEsc, kQuiet}, {"OP"}}, {kEscKey, kDropped}},
    {"F1Ss3AfterSs3", {{kSs3, kQuiet}, {"P"}}, {Scan(24), kDropped}},
    {"LinuxF1AfterEsc", {{kEsc, kQuiet}, {"[[A"}}, {kEscKey, kDropped}},
    {"MouseAfterCsi", {{kCsi, kQuiet}, {"M !1"}}, {Scan(26), kDropped}},
    {"RestOfParameters", {{kCsi + "1;", kQuiet}, {"2A"}}, {kDropped, kDropped}},
    {"RestByteByByte", {{kEsc, kQuiet}, {"["}, {"1"}, {"1"}, {"~"}}, {kEscKey, kDropped}},
    {"RestSplitAgain", {{kEsc, kQuiet}, {"[1", kQuiet}, {"1~"}}, {kEscKey, kDropped, kDropped}},
    {"RestSplitAtEveryByte",
     {{kEsc, kQuiet}, {"[", kQuiet}, {"1", kQuiet}, {"~"}},
     {kEscKey, kDropped, kDropped, kDropped}},
    {"KeyAfterTheRest", {{kEsc, kQuiet}, {"[11~2"}}, {kEscKey, kDropped, Char('2')}},
    {"OverlongRest",
     {{kCsi + std::string(20, '1'), kQuiet}, {std::string(20, '1') + "A" + "x"}},
     {kDropped, kDropped, Char('x')}},

    // Bytes that cannot continue the sequence are keys, as typed by hand after a lone Esc.
    {"DigitAfterEsc", {{kEsc, kQuiet}, {"1"}}, {kEscKey, Char('1')}},
    {"LetterAfterEsc", {{kEsc, kQuiet}, {"x"}}, {kEscKey, Char('x')}},
    {"EscAfterEsc", {{kEsc, kQuiet}, {kEsc, kQuiet}}, {kEscKey, kEscKey}},
    {"SequenceAfterEsc", {{kEsc, kQuiet}, {kCsi + "A"}}, {kEscKey, Scan(72)}},
    {"RestBrokenByEnter", {{kEsc, kQuiet}, {"[1\r"}}, {kEscKey, kDropped, Char(13)}},
    {"RestBrokenByEsc", {{kCsi + "1", kQuiet}, {kCsi + "A"}}, {kDropped, Scan(72)}},
    {"BracketAfterACompleteKey", {{kCsi + "A", kQuiet}, {"[1"}}, {Scan(72), Char('['), Char('1')}},

    // After a long silence nothing is the rest of a sequence any more.
    {"BracketAfterLongSilence", {{kEsc, Pause::kLong}, {"[1"}}, {kEscKey, Char('['), Char('1')}},
    {"RestAfterLongSilenceMidway",
     {{kEsc, kQuiet}, {"[1", Pause::kLong}, {"1~"}},
     {kEscKey, kDropped, Char('1'), Char('~')}},
};

class KeyDecoderSplitTest : public testing::TestWithParam<SplitCase> {};

// The helper runs the decoder with its default character set, so these cases depend on pauses
// alone.
TEST_P(KeyDecoderSplitTest, GivesTheKeysOfThePieces) {
  EXPECT_EQ(Describe(DecodePieces(GetParam().pieces)), Describe(GetParam().keys));
}

INSTANTIATE_TEST_SUITE_P(KeyDecoder, KeyDecoderSplitTest, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           return std::string(info.param.name);
                         });

// The codes follow the rows of the keyboard and not the alphabet, so they have to be listed: q to
// p is 16 to 25, a to l is 30 to 38, z to m is 44 to 50.
TEST(KeyDecoderTest, AltLettersGiveTheirScanCodes) {
  const std::pair<char, int> kLetters[] = {
      {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22},
      {'i', 23}, {'o', 24}, {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33},
      {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {'z', 44}, {'x', 45},
      {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50},
  };
  for (const auto& [letter, scanCode] : kLetters) {
    // Both cases of a letter must give the same scan code. The upper case is computed: 'q' is 113,
    // and 113 - 97 + 65 is 81, 'Q'. The cast is needed because the sum is an int and the list's
    // elements must have one type.
    for (const char key : {letter, static_cast<char>(letter - 'a' + 'A')}) {
      if (key == 'O') continue;  // Esc O begins a sequence: its own case in the table
      SCOPED_TRACE(key);
      EXPECT_EQ(DecodeAtOnce(kEsc + key), std::vector{Scan(scanCode)});
    }
  }
}

// Cuts each key at every inner position and checks that the first part is held and the second part
// completes it, with no quiet pause in between.
TEST(KeyDecoderTest, HoldsWhatCanStillGrowIntoAKey) {
  const std::string kKeys[] = {
      kCsi + "15;2~", kSs3 + "P",         kCsi + "[A",       kCsi + "M !1",
      kCsi + "1;5A",  "\xf0\x9f\x98\x80", kEsc + "\xc3\xa9",
  };
  for (const std::string& key : kKeys) {
    // Starts at 1 and stops before the full size, so neither part is empty. ESC [ 1 5 ; 2 ~ has
    // seven bytes and so six cuts. With an empty first part nothing would be pending and the check
    // below would fail.
    for (std::size_t cut = 1; cut < key.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << testing::PrintToString(key) << " cut at " << cut);
      KeyDecoder decoder;
      decoder.Feed(key.substr(0, cut));
      // No key and yet something pending is how a caller tells an unfinished sequence from an
      // empty decoder, and so knows that a quiet poll is needed.
      EXPECT_EQ(decoder.Next(false), std::nullopt);
      EXPECT_TRUE(decoder.HasPending());
      decoder.Feed(key.substr(cut));
      // Asks only for some result, because the emoji among the keys comes out as kDropped, which
      // is a value too.
      EXPECT_TRUE(decoder.Next(false).has_value());
      // A single Next must have used up the whole sequence; leftover bytes would turn up as extra
      // keys.
      EXPECT_FALSE(decoder.HasPending());
    }
  }
}

TEST(KeyDecoderTest, EscIsLoneOnlyOnceTheInputIsQuiet) {
  KeyDecoder decoder;
  decoder.Feed(kEsc);
  // Asking without a pause must leave ESC in place, since the next call reads the same byte again
  // and gives it as a key.
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  EXPECT_EQ(decoder.Next(true), Char(27));
  decoder.Feed("a");
  // The ESC has been given already, so the letter stands alone. Had it still been held, the two
  // together would be Alt+A, Scan(30).
  EXPECT_EQ(decoder.Next(false), Char('a'));
  EXPECT_FALSE(decoder.HasPending());
}

TEST(KeyDecoderTest, EndlessSequenceIsDroppedOnceAndNotHeld) {
  KeyDecoder decoder;
  decoder.Feed(kCsi);
  std::vector<DecodedKey> keys;
  for (int i = 0; i < 100000; ++i) {
    decoder.Feed(";");
    // Draining inside the loop shows when the decoder gives up. Were it to start afresh after the
    // drop, the semicolons that follow would come out as keys.
    Append(keys, Drain(decoder, false));
  }
  EXPECT_EQ(keys, std::vector{kDropped});
  EXPECT_TRUE(decoder.HasPending());  // still inside it: a quiet poll is due
}

// Follows one overlong sequence through its stages: dropped while it still runs, silent at the
// quiet poll, dropped once more when a remainder arrives, and forgotten after a long silence.
TEST(KeyDecoderTest, RestOfAnEndlessSequenceIsDroppedUntilALongSilence) {
  KeyDecoder decoder;
  decoder.Feed(kCsi + std::string(100, '1'));
  EXPECT_EQ(Drain(decoder, false), std::vector{kDropped});
  // The drop was reported by the drain above, so the pause adds no second one. It does end the
  // pending state, which otherwise would ask for another quiet poll.
  EXPECT_EQ(decoder.Next(true), std::nullopt);
  EXPECT_FALSE(decoder.HasPending());
  decoder.Feed("11~");  // more of it after the pause
  EXPECT_EQ(Drain(decoder, false), std::vector{kDropped});
  decoder.Feed("1", KeyDecoder::Arrival::kLate);  // typed after a long silence: a key
  EXPECT_EQ(decoder.Next(false), Char('1'));
}

TEST(KeyDecoderTest, DiscardForgetsHeldBytes) {
  KeyDecoder decoder;
  decoder.Feed(kCsi + "1;");
  decoder.Discard();
  EXPECT_FALSE(decoder.HasPending());
  // With ESC [ 1 ; still held, this byte would be the final one of the sequence and not a letter.
  decoder.Feed("A");
  EXPECT_EQ(decoder.Next(false), Char('A'));
}

// Nothing is held when Discard is called here, but the decoder still remembers the ESC it gave up
// on. Without Discard, "[1" would be taken as its remainder and dropped, as in the table of
// pieces.
TEST(KeyDecoderTest, DiscardForgetsASequenceGivenUpOn) {
  KeyDecoder decoder;
  decoder.Feed(kEsc);
  EXPECT_EQ(decoder.Next(true), Char(27));
  decoder.Discard();
  decoder.Feed("[1");
  // The parentheses around the vector keep the preprocessor from splitting the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ(Drain(decoder, false), (std::vector{Char('['), Char('1')}));
}

// After the drop the decoder is still inside the sequence and would swallow further digits.
// Discard has to clear that state along with the held bytes, so that "2" is a key.
TEST(KeyDecoderTest, DiscardEndsTheSkippingOfAnEndlessSequence) {
  KeyDecoder decoder;
  decoder.Feed(kCsi + std::string(100, '1'));
  EXPECT_EQ(Drain(decoder, false), std::vector{kDropped});
  decoder.Discard();
  EXPECT_FALSE(decoder.HasPending());
  decoder.Feed("2");
  EXPECT_EQ(decoder.Next(false), Char('2'));
}

// A quiet poll on an empty decoder must not invent a key, because callers may poll whenever the
// input pauses, as DecodePieces does.
TEST(KeyDecoderTest, NothingHeldGivesNothing) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  EXPECT_EQ(decoder.Next(true), std::nullopt);
  EXPECT_FALSE(decoder.HasPending());
}

}  // namespace
}  // namespace fdbutil
