/*
 * Plays the input as a series of operations on a screen model, and paints that model onto a
 * virtual terminal to see whether both show the same. Each operation works out the expected result
 * itself and returns a fault on the first difference, after which the run stops. The screen, the
 * collected stream, the painter and the terminal live through the whole run, so later steps meet
 * whatever earlier ones left behind. The cursor's bounds are checked again after every step.
 */
#include "support/fuzz/screen_check.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/terminal_painter.h"
#include "support/fuzz/fuzz_input.h"
#include "support/virtual_terminal.h"

namespace fdbutil::fuzz {
namespace {

constexpr int kMaxTextLength = 200;
constexpr int kPastEndColumn = Screen::kColumns + 1;

using Fault = std::optional<std::string>;

// Any int: mostly from a little below 0 to a little above `typicalHigh`, so that the edges of
// the valid range come up often; now and then any 32-bit value.
int AnyInt(FuzzInput& in, int typicalHigh) {
  const std::uint8_t choice = in.Byte();
  if (choice >= 240) return in.Int32();
  // With a typicalHigh of 31 the remainder runs from 0 to 37, so the result runs from -3 to 34.
  return choice % (typicalHigh + 7) - 3;
}

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

std::string Position(int row, int column) {
  return "row " + std::to_string(row) + " column " + std::to_string(column);
}

// True when `stream` is `text` with CR LF pairs put in front of its characters or after them.
bool IsTextWithLineEnds(std::string_view stream, std::string_view text) {
  // (stream position, text position) pairs still to try; a text that holds CR LF itself can
  // be matched in more than one way.
  std::vector<std::pair<std::size_t, std::size_t>> open{{0, 0}};
  // Two routes can reach the same pair. Trying each pair once keeps a text full of CR LF from
  // multiplying the work with every line end.
  std::set<std::pair<std::size_t, std::size_t>> seen;
  while (!open.empty()) {
    const auto [s, t] = open.back();
    open.pop_back();
    if (!seen.insert({s, t}).second) continue;
    // For the text "ab" and the stream "a\r\nb\r\n" the pairs go (0,0), (1,1), (3,1), (4,2),
    // (6,2), and the last one ends both.
    if (s == stream.size() && t == text.size()) return true;
    if (s < stream.size() && t < text.size() && stream[s] == text[t])
      open.push_back({s + 1, t + 1});
    // This is tried even when the character above matched, because a CR LF in the stream may
    // belong to the text or have been added. `s` never passes the stream's end, so substr cannot
    // throw.
    if (stream.substr(s, 2) == "\r\n") open.push_back({s + 2, t});
  }
  return false;
}

// The part of the screen model that a terminal of this size shows.
TerminalSize Visible(TerminalSize size) {
  // Sizes below zero count as no cells, and rows or columns beyond the model are not shown.
  return {std::clamp(size.rows, 0, Screen::kRows), std::clamp(size.columns, 0, Screen::kColumns)};
}

bool SameSize(TerminalSize a, TerminalSize b) {
  return a.rows == b.rows && a.columns == b.columns;
}

Fault TerminalFault(const VirtualTerminal& terminal, std::string_view what) {
  if (!terminal.Errors().empty()) return std::string(what) + ": " + terminal.Errors().front();
  if (terminal.Scrolls() != 0) return std::string(what) + " scrolled the terminal";
  return std::nullopt;
}

class ScreenRun {
 public:
  Fault Step(FuzzInput& in) {
    switch (in.Byte() % 8) {
      case 0:
        return SetColours(in);
      case 1:
        return ClearScreen();
      case 2:
        return MoveCursor(in);
      case 3:
        return PrintText(in);
      case 4:
        return FollowDirectLineEnd();
      case 5:
        return Paint(in);
      case 6:
        return PlaceCursor();
      default:
        // Has no check of its own; the next Paint compares the whole visible part and would show a
        // wrong repaint.
        painter_.Invalidate();
        return std::nullopt;
    }
  }

  // Rows 1-25 and columns 1-81, where 81 only follows a character written in column 80.
  Fault CursorFault() const {
    const int row = screen_.CursorRow();
    const int column = screen_.CursorColumn();
    if (!InRange(row, 1, Screen::kRows) || !InRange(column, 1, kPastEndColumn)) {
      return "cursor outside the screen at " + Position(row, column);
    }
    if (column == kPastEndColumn && !wroteLastColumn_) {
      return "cursor in column 81 without a character written in column 80";
    }
    return std::nullopt;
  }

 private:
  Fault SetColours(FuzzInput& in) {
    const int foreground = AnyInt(in, 31);
    const std::optional<int> background =
        in.Bool() ? std::optional<int>(AnyInt(in, 15)) : std::nullopt;
    // One value out of range makes the whole call invalid, and the attribute must then stay as it
    // was, even if the other value was good.
    const bool valid = InRange(foreground, 0, 31) && (!background || InRange(*background, 0, 15));
    const std::uint8_t before = screen_.Attribute();
    if (screen_.SetColours(foreground, background) != valid) {
      return "SetColours(" + std::to_string(foreground) + ", " +
             (background ? std::to_string(*background) : "none") + ") answered wrongly";
    }
    const std::uint8_t expected =
        !valid ? before : ExpectedAttribute(foreground, background, before);
    if (screen_.Attribute() != expected) return "SetColours set the wrong attribute";
    return std::nullopt;
  }

  // Foreground 16-31 blinks; background 8-15 shows as 0-7; an omitted one stays.
  static std::uint8_t ExpectedAttribute(int foreground, std::optional<int> background,
                                        std::uint8_t before) {
    // Foreground 20 on background 9 gives 0x80 for blinking, 0x10 for background 1 and 4 for the
    // colour, together 0x94. The blink bit is worked out afresh and never kept from `before`.
    const int blink = foreground >= 16 ? 0x80 : 0;
    const int backgroundBits = background ? (*background % 8) << 4 : (before & 0x70);
    return static_cast<std::uint8_t>(blink | backgroundBits | (foreground % 16));
  }

  Fault ClearScreen() {
    screen_.ClearScreen();
    wroteLastColumn_ = false;
    // Blanks must carry the current colours, not a fixed default.
    const Cell blank{' ', screen_.Attribute()};
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        if (screen_.At(row, column) != blank) return "ClearScreen left " + Position(row, column);
      }
    }
    return CursorAt(1, 1, "ClearScreen");
  }

  Fault MoveCursor(FuzzInput& in) {
    const int row = AnyInt(in, Screen::kRows);
    const int column = AnyInt(in, Screen::kColumns);
    // Column 81 is not a valid target, so only printing can bring the cursor there.
    const bool valid = InRange(row, 1, Screen::kRows) && InRange(column, 1, Screen::kColumns);
    const int rowBefore = screen_.CursorRow();
    const int columnBefore = screen_.CursorColumn();
    if (screen_.MoveCursor(row, column) != valid) {
      return "MoveCursor to " + Position(row, column) + " answered wrongly";
    }
    // Returns with wroteLastColumn_ untouched, since a refused move may leave the cursor waiting
    // in column 81.
    if (!valid) return CursorAt(rowBefore, columnBefore, "a refused MoveCursor");
    wroteLastColumn_ = false;
    return CursorAt(row, column, "MoveCursor");
  }

  Fault PrintText(FuzzInput& in) {
    // When the input runs out, the text is shorter and both flags below read as false.
    const std::string text = in.Bytes(in.InRange(0, kMaxTextLength));
    const bool lineEnd = in.Bool();
    const bool toStream = in.Bool();
    const int rowBefore = screen_.CursorRow();
    const int columnBefore = screen_.CursorColumn();
    // The stream collects the output of the whole run, so only the part added by this call is
    // compared.
    const std::size_t streamBefore = stream_.size();
    screen_.PrintText(text, lineEnd, toStream ? &stream_ : nullptr);
    if (toStream && !IsTextWithLineEnds(std::string_view(stream_).substr(streamBefore), text)) {
      return "the stream holds more than the text and CR LF pairs";
    }
    // Nothing was written, so the cursor must stay, even in column 81, and wroteLastColumn_ keeps
    // its value.
    if (text.empty() && !lineEnd) {
      return CursorAt(rowBefore, columnBefore, "PrintText of nothing");
    }
    wroteLastColumn_ = false;
    if (lineEnd) {
      if (toStream && !stream_.ends_with("\r\n")) return "a line end missing from the stream";
      if (screen_.CursorColumn() != 1 || screen_.CursorRow() > Screen::kLastScrollRow) {
        return "line end left the cursor at " +
               Position(screen_.CursorRow(), screen_.CursorColumn());
      }
      return std::nullopt;
    }
    // The text cannot be empty here, because empty text without a line end has already returned.
    return LastCharacterFault(text.back());
  }

  // The last character stands left of the cursor, in the current colours.
  Fault LastCharacterFault(char last) {
    // After a character in column 80 the cursor stands in 81, so this gives 80. Wrapping to the
    // next row must wait for the next character; a cursor already in column 1 is a fault, caught
    // before At is asked for column 0.
    const int column = screen_.CursorColumn() - 1;
    if (column < 1) return "the cursor stands in column 1 after a character was written";
    const Cell expected{static_cast<std::uint8_t>(last), screen_.Attribute()};
    if (screen_.At(screen_.CursorRow(), column) != expected) {
      return "the last character is not left of the cursor";
    }
    wroteLastColumn_ = column == Screen::kColumns;
    return std::nullopt;
  }

  Fault FollowDirectLineEnd() {
    // The expected row is never below kLastScrollRow, even if the cursor started lower.
    const int expectedRow = std::min(screen_.CursorRow() + 1, Screen::kLastScrollRow);
    screen_.FollowDirectLineEnd();
    wroteLastColumn_ = false;
    return CursorAt(expectedRow, 1, "FollowDirectLineEnd");
  }

  // A terminal of the last size, or of a new one; a new size brings a new terminal, whose
  // content is unknown until the painter has repainted it.
  VirtualTerminal& Terminal(FuzzInput& in) {
    if (terminal_ && in.Bool()) return *terminal_;
    // Braces fix the order of evaluation, rows before columns, so the same input always gives the
    // same size.
    const TerminalSize size{AnyInt(in, 30), AnyInt(in, 90)};
    // Compares the sizes as given, not the visible parts: 26 and 28 rows both show 25, yet a
    // change between them brings a new terminal.
    if (!terminal_ || !SameSize(size, terminalSize_)) {
      terminalSize_ = size;
      const TerminalSize cells = Visible(size);
      // The painter is not told of the replacement; it can notice only by the size passed to
      // Paint.
      terminal_.emplace(cells.rows, cells.columns);
    }
    return *terminal_;
  }

  Fault Paint(FuzzInput& in) {
    // Must come before Paint, because it may change terminalSize_.
    VirtualTerminal& terminal = Terminal(in);
    // The painter gets the raw size, negative or oversized values included, while the terminal has
    // only the visible cells.
    const std::string output = painter_.Paint(screen_, terminalSize_);
    terminal.Play(output);
    if (auto fault = TerminalFault(terminal, "painting")) return fault;
    const TerminalSize visible = Visible(terminalSize_);
    if (visible.rows == 0 || visible.columns == 0) {
      if (!output.empty()) return "painting a terminal without cells wrote to it";
      return std::nullopt;
    }
    if (terminal.CursorVisible()) return "painting left the terminal's cursor visible";
    // A terminal kept from an earlier paint still holds its old content, so a changed cell that
    // the painter left out shows up here.
    const std::vector<std::string> differences = DifferencesFromScreen(terminal, screen_);
    if (!differences.empty()) return "the terminal does not show the screen: " + differences[0];
    return std::nullopt;
  }

  // The terminal's cursor goes where the model's is, column 81 shown as the last column. The
  // console does this on the terminal that it has just painted.
  Fault PlaceCursor() {
    // There is no terminal until the first Paint step.
    if (!terminal_) return std::nullopt;
    VirtualTerminal& terminal = *terminal_;
    terminal.Play(TerminalPainter::PlaceCursor(screen_, terminalSize_));
    if (auto fault = TerminalFault(terminal, "placing the cursor")) return fault;
    const TerminalSize visible = Visible(terminalSize_);
    if (visible.rows == 0 || visible.columns == 0) return std::nullopt;
    // A cursor at row 20, column 81 is expected at row 10, column 40 on a terminal of 10 by 40
    // cells.
    const int row = std::min(screen_.CursorRow(), visible.rows);
    const int column = std::min(screen_.CursorColumn(), visible.columns);
    if (terminal.CursorRow() != row || terminal.CursorColumn() != column) {
      return "PlaceCursor put the terminal's cursor at " +
             Position(terminal.CursorRow(), terminal.CursorColumn()) + " instead of " +
             Position(row, column);
    }
    return std::nullopt;
  }

  Fault CursorAt(int row, int column, std::string_view after) const {
    if (screen_.CursorRow() == row && screen_.CursorColumn() == column) return std::nullopt;
    return std::string(after) + " left the cursor at " +
           Position(screen_.CursorRow(), screen_.CursorColumn()) + " instead of " +
           Position(row, column);
  }

  Screen screen_;
  std::string stream_;
  bool wroteLastColumn_ = false;  // the latest cursor move was a character written in column 80
  TerminalPainter painter_;
  std::optional<VirtualTerminal> terminal_;
  // Means something only once terminal_ is set, which is why Terminal tests that first.
  TerminalSize terminalSize_;
};

}  // namespace

std::string CheckScreen(std::span<const std::uint8_t> input) {
  FuzzInput in(input);
  ScreenRun run;
  // Step reads at least one byte, so the loop ends.
  while (!in.Empty()) {
    if (Fault fault = run.Step(in)) return *fault;
    if (Fault fault = run.CursorFault()) return *fault;
  }
  return {};
}

}  // namespace fdbutil::fuzz
