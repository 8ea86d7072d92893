#include "console/text_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/console_routines.h"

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
    WaitKey(state_, console());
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
                                         CenterCase{10, 24, 23, 35}));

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

TEST_F(RedirectedConsoleDeathTest, EndOfRedirectedInputEndsTheRunNormally) {
  close(keys_[1]);
  keys_[1] = -1;
  EXPECT_EXIT(console().PollKey(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fdbutil
