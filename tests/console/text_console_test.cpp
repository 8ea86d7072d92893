#include "console/text_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/signals.h"
#include "support/file_bytes.h"
#include "support/screen_rows.h"
#include "support/temporary_directory.h"
#include "support/virtual_terminal.h"

namespace fdbutil {
namespace {

// A console whose keyboard and display are pipes, as with redirected standard streams.
class RedirectedConsole : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keys_), 0);
    ASSERT_EQ(pipe(display_), 0);
    console_.emplace(ConsoleStreams{keys_[0], display_[1], false, false});
  }
  void TearDown() override {
    for (int fd : {keys_[0], keys_[1], display_[0], display_[1]}) close(fd);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Displayed() {
    console_->Flush();
    close(display_[1]);
    display_[1] = -1;
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = read(display_[0], buffer, sizeof buffer)) > 0;)
      all.append(buffer, got);
    return all;
  }
  TextConsole& console() { return *console_; }

  int keys_[2]{};
  int display_[2]{};
  std::optional<TextConsole> console_;
  ProgramState state_;
};

TEST_F(RedirectedConsole, OutputHoldsPrintedTextsAndEveryLineEndAsCrLf) {
  console().SetColours(15, 1);
  console().ClearScreen();
  console().MoveCursor(5, 70);
  console().PrintText("twenty characters...", false);  // moved whole to the next row
  console().PrintText(std::string(70, 'x'), false);    // does not fit behind it either
  console().MoveCursor(9, 1);
  console().PrintText(std::string(90, 'y'), true);  // from column 1: wraps at column 81
  EXPECT_EQ(Displayed(), "\r\ntwenty characters...\r\n" + std::string(70, 'x') +
                             std::string(80, 'y') + "\r\n" + std::string(10, 'y') + "\r\n");
}

// Each repeat gives the output the latest print's bytes, its line ends included, in order with
// what comes before and after, also across a flush; the screen holds the print once.
TEST_F(RedirectedConsole, RepeatedPrintGivesTheOutputItsBytesEachTime) {
  console().MoveCursor(13, 2);
  console().PrintText("ab", false);
  console().RepeatPrint();
  console().RepeatPrint();
  console().Flush();
  console().RepeatPrint();
  console().MoveCursor(20, 1);
  console().PrintText("end", true);
  console().RepeatPrint();
  console().PrintText("", false);
  console().RepeatPrint();
  EXPECT_EQ(RowCodes(console().screen(), 13).substr(0, 4), " ab ");
  EXPECT_EQ(console().screen().CursorRow(), 21);
  EXPECT_EQ(Displayed(),
            "abababab"
            "end\r\n"
            "end\r\n");
}

struct RepeatCase {
  std::size_t length;
  int repeats;
};

class RepeatedPrintTest : public testing::TestWithParam<RepeatCase> {};

// Many repeats, more than one piece of output, are written out as the same bytes as printed.
TEST_P(RepeatedPrintTest, ManyRepeatsMakeTheSameOutputAsPrintsAgain) {
  const TemporaryDirectory directory;
  std::string text;
  for (std::size_t i = 0; i < GetParam().length; ++i)
    text.push_back(static_cast<char>('a' + i % 26));
  std::string expected;
  {
    const int output = open("output", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TextConsole console(ConsoleStreams{-1, output, false, false});
    console.PrintText(text, false);
    expected = text;
    for (int repeat = 0; repeat < GetParam().repeats; ++repeat) {
      console.RepeatPrint();
      expected += text;
    }
    console.Flush();
    close(output);
  }
  EXPECT_EQ(ReadBytes("output"), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RepeatedPrintTest,
                         testing::Values(RepeatCase{1, 200000}, RepeatCase{7, 30000},
                                         RepeatCase{39, 5000}, RepeatCase{78, 3000},
                                         RepeatCase{0, 100}, RepeatCase{80, 1}),
                         [](const auto& info) {
                           return "Length" + std::to_string(info.param.length) + "Times" +
                                  std::to_string(info.param.repeats);
                         });

TEST_F(RedirectedConsole, KeysArriveOneBytePerPollInTypedOrder) {
  Type("1\x1b[A");
  EXPECT_EQ(console().PollKey(), "1");
  EXPECT_EQ(console().PollKey(), "\x1b");
  EXPECT_EQ(console().PollKey(), "[");
  EXPECT_EQ(console().PollKey(), "A");
}

TEST_F(RedirectedConsole, WaitKeyGivesTheKeyAndItsNumericValue) {
  struct Case {
    std::string key;
    float choice;
  };
  for (const Case& c : {Case{"7", 7}, Case{"2", 2}, Case{"x", 0}, Case{" ", 0}, Case{"\r", 0}}) {
    Type(c.key);
    EXPECT_TRUE(WaitKey(state_, console()));
    EXPECT_EQ(state_.keyText, c.key);
    EXPECT_EQ(state_.choice, c.choice) << c.key;
  }
}

TEST_F(RedirectedConsole, DirectOutputMovesTheCursorButNeverBelowRow24) {
  console().MoveCursor(22, 10);
  console().WriteDirect("\r\nDisk full\r\n");
  EXPECT_EQ(console().screen().CursorRow(), 24);
  EXPECT_EQ(console().screen().CursorColumn(), 1);
  console().WriteDirect("\r\n");
  EXPECT_EQ(console().screen().CursorRow(), 24);
  EXPECT_EQ(Displayed(), "\r\nDisk full\r\n\r\n");
}

// A console on a real pseudo-terminal of 25 x 80, which the test reads and types on from
// its other end. The line discipline is raw, so that the bytes pass unchanged.
class TerminalConsole : public testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal_, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminal_, TCSANOW, &raw), 0);
    const winsize size{25, 80, 0, 0};
    ASSERT_EQ(ioctl(terminal_, TIOCSWINSZ, &size), 0);
    console_.emplace(ConsoleStreams{terminal_, terminal_, true, true});
  }
  void TearDown() override {
    for (int fd : {master_, terminal_}) {
      if (fd >= 0) close(fd);
    }
  }
  // Everything the console has written since the last call. A mark written behind it tells
  // when all of it has come through the terminal.
  std::string Written() {
    constexpr std::string_view kMark = "\x1b[?5152h";
    EXPECT_EQ(write(terminal_, kMark.data(), kMark.size()), static_cast<ssize_t>(kMark.size()));
    std::string all;
    char buffer[4096];
    pollfd ready{master_, POLLIN, 0};
    while (!all.ends_with(kMark) && poll(&ready, 1, 10'000) == 1) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      all.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_TRUE(all.ends_with(kMark)) << "the terminal passed on only " << all.size() << " bytes";
    return all.substr(0, all.size() - std::min(all.size(), kMark.size()));
  }
  // The terminal goes away under the console, as a closed terminal window does.
  void HangUp() {
    close(master_);
    master_ = -1;
  }
  // The menu's last line, which leaves the cursor on row 24.
  void PrintLastMenuLine() {
    console().SetColours(15, 1);
    console().ClearScreen();
    console().MoveCursor(23, 21);
    console().PrintText("util change the drive letters for you.", true);
  }
  TextConsole& console() { return *console_; }

  int master_ = -1;
  int terminal_ = -1;
  std::optional<TextConsole> console_;
};

// A 25-row terminal scrolls at its bottom row: the report goes up, the prompt follows one
// empty line below it, and the cursor is never moved back up over either. Both stand in the
// screen's colours.
TEST_F(TerminalConsole, DirectOutputGoesOnWhereTheLastLeftTheTerminalsCursor) {
  PrintLastMenuLine();
  console().Flush();
  console().WriteDirect("\r\nDisk full in module VORN-S   at address 1D2F:0A3C\r\n");
  console().WriteDirect("\r\nHit any key to return to system");
  console().WriteDirect("\r\n");
  console().Release();
  VirtualTerminal shown(25, 80);
  shown.Play(Written());
  EXPECT_EQ(shown.Errors(), std::vector<std::string>{});
  EXPECT_EQ(shown.Scrolls(), 3);
  EXPECT_EQ(shown.RowGlyphs(22).substr(0, 9), U"Disk full");
  EXPECT_EQ(shown.RowGlyphs(23), std::u32string(80, U' '));
  EXPECT_EQ(shown.RowGlyphs(24).substr(0, 31), U"Hit any key to return to system");
  EXPECT_EQ(shown.RowGlyphs(20).substr(20, 4), U"util") << "the menu scrolled with it";
  EXPECT_EQ(shown.At(22, 1), ExpectedTerminalCell({'D', 0x1F}));
  EXPECT_EQ(shown.At(24, 1), ExpectedTerminalCell({'H', 0x1F}));
  EXPECT_EQ(shown.At(25, 80), ExpectedTerminalCell({' ', 0x1F}));
  EXPECT_TRUE(shown.CursorVisible());
  EXPECT_EQ(shown.CursorRow(), 25);
  EXPECT_EQ(shown.CursorColumn(), 1);
  EXPECT_EQ(console().screen().CursorRow(), 24) << "the model's bookkeeping stops at row 24";
}

// Also when a resize asks for a full repaint; the signal's handlers are the child's alone.
TEST_F(TerminalConsole, NothingIsPaintedOverDirectOutput) {
  EXPECT_EXIT(
      {
        PrintLastMenuLine();
        console().Flush();
        console().WriteDirect("\r\nreport\r\n");
        Written();
        InstallSignalHandlers();
        std::raise(SIGWINCH);
        console().MoveCursor(2, 2);
        console().PrintText("changed", false);
        console().Flush();
        std::_Exit(Written().empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The screen holds the print already: a repeat paints nothing.
TEST_F(TerminalConsole, RepeatedPrintPaintsNothing) {
  PrintLastMenuLine();
  console().MoveCursor(13, 2);
  console().PrintText("\xB2\xB2\xB2", false);
  console().Flush();
  Written();
  for (int repeat = 0; repeat < 100; ++repeat) console().RepeatPrint();
  console().Flush();
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(console().screen().At(13, 4).code, 0xB2);
  EXPECT_EQ(console().screen().CursorColumn(), 5);
}

TEST_F(TerminalConsole, EndOfTheInputEndsTheWaitForAnyKey) {
  HangUp();
  EXPECT_EXIT(
      {
        console().WaitAnyKey();
        std::_Exit(42);
      },
      testing::ExitedWithCode(42), "");
}

// No key comes: the caller ends the run, the menu as a normal end.
TEST_F(TerminalConsole, EndOfTheInputEndsTheWaitForAKeyWithoutOne) {
  HangUp();
  EXPECT_EQ(console().PollKey(), "");
  EXPECT_TRUE(console().InputEnded());
  ProgramState state;
  EXPECT_FALSE(WaitKey(state, console()));
}

struct CenterCase {
  std::size_t length;
  int row;
  int expectedRow;     // where the text stands afterwards
  int expectedColumn;  // where its first character lands
};

class CenterLineTest : public RedirectedConsole, public testing::WithParamInterface<CenterCase> {};

TEST_P(CenterLineTest, CentresWithHalvesToEven) {
  const CenterCase& c = GetParam();
  state_.lineText = std::string(c.length, '#');
  state_.lineRow = static_cast<float>(c.row);
  CenterLine(state_, console());
  const Screen& screen = console().screen();
  if (c.length > 0) {
    EXPECT_EQ(screen.At(c.expectedRow, c.expectedColumn).code, '#');
    if (c.expectedColumn > 1) {
      EXPECT_EQ(screen.At(c.expectedRow, c.expectedColumn - 1).code, ' ');
    }
  }
  EXPECT_EQ(screen.CursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CenterLineTest,
                         testing::Values(CenterCase{28, 2, 2, 26}, CenterCase{11, 3, 3, 34},
                                         CenterCase{33, 6, 6, 24}, CenterCase{48, 20, 20, 16},
                                         CenterCase{66, 22, 22, 7}, CenterCase{38, 23, 23, 21},
                                         CenterCase{78, 5, 5, 1}, CenterCase{0, 5, 5, 40},
                                         CenterCase{10, 24, 23, 35}),
                         [](const testing::TestParamInfo<CenterCase>& info) {
                           return "Length" + std::to_string(info.param.length) + "OnRow" +
                                  std::to_string(info.param.row);
                         });

TEST_F(RedirectedConsole, CenterLineWithAnEmptyTextOnlyEndsTheLine) {
  state_.lineRow = 7;
  CenterLine(state_, console());
  EXPECT_EQ(console().screen().CursorRow(), 8);
  EXPECT_EQ(Displayed(), "\r\n");
}

using RedirectedConsoleDeathTest = RedirectedConsole;

TEST_F(RedirectedConsoleDeathTest, OutOfRangeArgumentsAreAnIllegalFunctionCall) {
  EXPECT_EXIT(console().SetColours(32, 1), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(console().SetColours(15, 16), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(console().MoveCursor(0, 1), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(console().MoveCursor(25, 81), testing::ExitedWithCode(5), "");
  for (std::size_t length : {79u, 80u, 100u}) {
    state_.lineText = std::string(length, '#');
    state_.lineRow = 5;
    EXPECT_EXIT(CenterLine(state_, console()), testing::ExitedWithCode(5), "") << length;
  }
}

TEST_F(RedirectedConsole, EndOfRedirectedInputEndsTheWaitForAKeyWithoutOne) {
  Type("7");
  close(keys_[1]);
  keys_[1] = -1;
  EXPECT_TRUE(WaitKey(state_, console()));
  EXPECT_FALSE(console().InputEnded()) << "the key before the end is taken first";
  EXPECT_FALSE(WaitKey(state_, console()));
  EXPECT_TRUE(console().InputEnded());
  EXPECT_EQ(console().PollKey(), "") << "and nothing is read after the end";
}

}  // namespace
}  // namespace fdbutil
