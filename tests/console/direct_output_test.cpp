#include "console/direct_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_painter.h"
#include "support/virtual_terminal.h"

namespace fdbutil {
namespace {

constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kYellowOnBlue = 0x1E;
// The screen's last row has colours of its own, so that what takes them shows.
constexpr std::uint8_t kLastRowColours = 0x4E;
constexpr int kBarColumns = 20;
constexpr std::string_view kReport = "Disk full in module VORN-S   at address 1D2F:0A3C";
constexpr std::string_view kPrompt = "Hit any key to return to system";
const std::vector<std::string> kNoErrors;

// Direct output over a screen that a terminal painter has painted: a screen cleared white on
// blue, a bar of yellow cells at the start of row 13, and its last row in colours of its own.
class DirectOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen_.SetColours(15, 1));
    screen_.ClearScreen();
    ASSERT_TRUE(screen_.MoveCursor(25, 1));
    ASSERT_TRUE(screen_.SetColours(14, 4));
    screen_.PrintText(std::string(Screen::kColumns, ' '), false);
    ASSERT_TRUE(screen_.MoveCursor(13, 1));
    ASSERT_TRUE(screen_.SetColours(14, 1));
    screen_.PrintText(std::string(kBarColumns, '\xB2'), false);
    ASSERT_TRUE(screen_.SetColours(15, 1));
    screen_.PrintText(std::string(Screen::kColumns - kBarColumns, '\xB0'), false);
  }

  // Paints the screen on a terminal of `size` and starts the direct output at `row`, `column`.
  void Start(TerminalSize size, int row, int column) {
    ASSERT_TRUE(screen_.MoveCursor(row, column));
    terminal_.emplace(size.rows, size.columns);
    terminal_->Play(painter_.Paint(screen_, size));
    terminal_->ResetCounters();
    direct_.emplace(screen_, size);
  }

  // The bytes that the terminal received for the direct output.
  std::string Write(std::string_view bytes) {
    std::string sent = painter_.PaintDirect(*direct_, direct_->Write(screen_, bytes));
    terminal_->Play(sent);
    return sent;
  }

  // `text` on the terminal from `row`, `column`, each character in `attribute`.
  void ExpectText(int row, int column, std::string_view text, std::uint8_t attribute) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      const int shownColumn = column + static_cast<int>(at);
      EXPECT_EQ(terminal_->At(row, shownColumn),
                ExpectedTerminalCell({static_cast<std::uint8_t>(text[at]), attribute}))
          << "row " << row << ", column " << shownColumn;
    }
  }

  // The terminal's row shows the screen's row, as painted.
  void ExpectScreenRow(int row, int screenRow) {
    for (int column = 1; column <= std::min(terminal_->columns(), Screen::kColumns); ++column) {
      EXPECT_EQ(terminal_->At(row, column), ExpectedTerminalCell(screen_.At(screenRow, column)))
          << "row " << row << ", column " << column;
    }
  }

  void ExpectCursor(int row, int column) {
    EXPECT_EQ(terminal_->CursorRow(), row);
    EXPECT_EQ(terminal_->CursorColumn(), column);
    EXPECT_FALSE(terminal_->CursorVisible());
    EXPECT_EQ(terminal_->Errors(), kNoErrors);
  }

  Screen screen_;
  TerminalPainter painter_;
  std::optional<VirtualTerminal> terminal_;
  std::optional<DirectOutput> direct_;
};

// The report's characters take the bar's colours where they cover it, the frame's elsewhere;
// the rest of the row keeps what it showed.
TEST_F(DirectOutputTest, EachCharacterKeepsTheColoursOfTheCellItReaches) {
  Start({25, 80}, 12, 80);
  EXPECT_TRUE(Write("\r\n" + std::string(kReport) + "\r\n").ends_with("\x1b[0m"));
  Write("\r\n" + std::string(kPrompt));
  ExpectText(13, 1, kReport.substr(0, kBarColumns), kYellowOnBlue);
  ExpectText(13, kBarColumns + 1, kReport.substr(kBarColumns), kWhiteOnBlue);
  ExpectText(13, static_cast<int>(kReport.size()) + 1,
             std::string(Screen::kColumns - kReport.size(), '\xB0'), kWhiteOnBlue);
  ExpectScreenRow(14, 14);
  ExpectText(15, 1, kPrompt, kWhiteOnBlue);
  ExpectCursor(15, static_cast<int>(kPrompt.size()) + 1);
  EXPECT_EQ(terminal_->Scrolls(), 0);
}

// Below the last row the terminal scrolls: each new row is blank in the colours of the
// screen's last row, and the text written there takes them.
TEST_F(DirectOutputTest, AScrolledRowHasTheColoursOfTheScreensLastRow) {
  Start({25, 80}, 24, 1);
  Write("\r\n" + std::string(kReport) + "\r\n");
  Write("\r\n" + std::string(kPrompt));
  Write("\r\n");
  EXPECT_EQ(terminal_->Scrolls(), 3);
  for (int row = 1; row <= 21; ++row) ExpectScreenRow(row, row + 3);
  ExpectText(22, 1, kReport, kLastRowColours);
  ExpectText(23, 1, std::string(Screen::kColumns, ' '), kLastRowColours);
  ExpectText(24, 1, kPrompt, kLastRowColours);
  ExpectText(25, 1, std::string(Screen::kColumns, ' '), kLastRowColours);
  ExpectCursor(25, 1);
}

// A terminal of 24 rows scrolls at its own last row, and has never shown the screen's.
TEST_F(DirectOutputTest, AShorterTerminalScrollsAtItsOwnLastRow) {
  Start({24, 80}, 24, 1);
  Write("\r\n" + std::string(kReport) + "\r\n");
  Write("\r\n" + std::string(kPrompt));
  EXPECT_EQ(terminal_->Scrolls(), 3);
  for (int row = 1; row <= 21; ++row) ExpectScreenRow(row, row + 3);
  ExpectText(22, 1, kReport, kLastRowColours);
  ExpectText(24, 1, kPrompt, kLastRowColours);
  ExpectCursor(24, static_cast<int>(kPrompt.size()) + 1);
}

// Below row 25 of a taller terminal nothing scrolls; the text takes the colours of the
// screen's last row, and a column past the screen's the clearing colour.
TEST_F(DirectOutputTest, BelowTheScreenTheTextHasTheColoursOfItsLastRow) {
  Start({30, 100}, 24, 1);
  Write("\r\n" + std::string(kReport) + "\r\n");
  Write("\r\n" + std::string(kPrompt));
  Write("\r\n" + std::string(90, 'x'));
  EXPECT_EQ(terminal_->Scrolls(), 0);
  for (int row = 1; row <= 24; ++row) ExpectScreenRow(row, row);
  ExpectText(25, 1, kReport, kLastRowColours);
  ExpectText(27, 1, kPrompt, kLastRowColours);
  ExpectText(28, 1, std::string(Screen::kColumns, 'x'), kLastRowColours);
  ExpectText(28, Screen::kColumns + 1, std::string(10, 'x'), kWhiteOnBlue);
  ExpectText(29, 1, std::string(100, ' '), kWhiteOnBlue);
  ExpectCursor(28, 91);
}

// A narrower terminal wraps the text at its last column, as it wraps any text.
TEST_F(DirectOutputTest, ANarrowTerminalWrapsTheText) {
  Start({25, 40}, 12, 1);
  Write("\r\n" + std::string(kReport) + "\r\n");
  ExpectText(13, 1, kReport.substr(0, kBarColumns), kYellowOnBlue);
  ExpectText(13, kBarColumns + 1, kReport.substr(kBarColumns, 40 - kBarColumns), kWhiteOnBlue);
  ExpectText(14, 1, kReport.substr(40), kWhiteOnBlue);
  ExpectCursor(15, 1);
  EXPECT_EQ(terminal_->Scrolls(), 0);
}

// The characters that go side by side make one run, each as the display takes it; the wrap,
// the line end and the scroll start another.
TEST_F(DirectOutputTest, GivesTheCellsSideBySideAsOneRun) {
  Start({25, 40}, 24, 35);
  std::vector<std::string> runs;
  for (const DirectStep& step : direct_->Write(screen_, "abcdefghij\r\nxy")) {
    if (step.kind == DirectStep::Kind::kScroll) {
      runs.push_back("scroll");
      continue;
    }
    std::string run = std::to_string(step.run.row) + "," + std::to_string(step.run.column) + ":";
    for (const Cell& cell : step.run.cells) run.push_back(static_cast<char>(cell.code));
    runs.push_back(run);
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"24,35:abcdef", "25,1:ghij", "scroll",
                                            "25,1:" + std::string(40, ' '), "25,1:xy"}));
}

// A line end alone only moves the cursor, and a terminal without room gets nothing.
TEST_F(DirectOutputTest, LineEndsMoveTheCursorOnly) {
  Start({25, 80}, 5, 30);
  Write("\r\n\r\n");
  EXPECT_EQ(terminal_->GlyphsWritten(), 0);
  ExpectCursor(7, 1);
  DirectOutput none(screen_, {0, 0});
  EXPECT_EQ(none.Write(screen_, "\r\nDisk full\r\n"), std::vector<DirectStep>{});
}

}  // namespace
}  // namespace fdbutil
