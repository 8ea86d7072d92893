#include "console/terminal_painter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fdbutil {
namespace {

// The PC palette lists blue before red, ANSI the other way round.
constexpr std::array<int, 8> kPcToAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kBlinkBit = 0x80;

constexpr std::string_view kHomeAndErase = "\x1b[H\x1b[2J";

void AppendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// A complete SGR, starting from a reset, so that it never depends on what came before.
std::string Sgr(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int foregroundBase = foreground < 8 ? 30 : 90;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(foregroundBase + kPcToAnsiColour[foreground & 0x07]);
  sgr += ';';
  sgr += std::to_string(40 + kPcToAnsiColour[background]);
  if (attribute & kBlinkBit) sgr += ";5";
  sgr += 'm';
  return sgr;
}

// Collects one frame of output. It follows the terminal's cursor and colours, so that a run
// of adjacent cells in one colour goes out as nothing but glyphs.
class FrameWriter {
 public:
  explicit FrameWriter(const GlyphEncoding& glyphs) : glyphs_(glyphs) {}

  void ClearTerminal(std::uint8_t attribute) {
    out_ += terminal::kHideCursor;
    SetAttribute(attribute);
    out_ += kHomeAndErase;
    row_ = 1;
    column_ = 1;
  }

  void WriteRun(const CellRun& run) {
    MoveCursor(run.row, run.column);
    for (const Cell& cell : run.cells) {
      SetAttribute(cell.attribute);
      out_ += glyphs_.Of(cell.code);
    }
    column_ += static_cast<int>(run.cells.size());
  }

  void MoveCursor(int row, int column) {
    if (row == row_ && column == column_) return;
    AppendCursorMove(out_, row, column);
    row_ = row;
    column_ = column;
  }

  // With the cursor on the terminal's last row, a line feed scrolls the terminal up.
  void ScrollUp(int rows) {
    MoveCursor(rows, 1);
    out_ += '\n';
  }

  std::string Finish() && {
    if (!out_.empty()) out_ += terminal::kSgrReset;
    return std::move(out_);
  }

 private:
  // Where other output left the cursor before this frame is not known.
  static constexpr int kUnknown = 0;

  void SetAttribute(std::uint8_t attribute) {
    if (attribute_ == attribute) return;
    out_ += Sgr(attribute);
    attribute_ = attribute;
  }

  const GlyphEncoding& glyphs_;
  std::string out_;
  int row_ = kUnknown;
  int column_ = kUnknown;
  std::optional<std::uint8_t> attribute_;
};

}  // namespace

// A full repaint writes every cell, blanks included: not every terminal erases in the current
// background colour. Cells past the terminal's last column are never written, so the glyph
// after one in that column always comes with a cursor move: the pending wrap is never taken,
// and the terminal never scrolls, even after its bottom-right cell.
std::string TerminalPainter::Paint(const Screen& screen, TerminalSize size) {
  const ScreenChanges changes = diff_.Changes(screen, size);
  FrameWriter frame(glyphs_);
  if (changes.repaint) frame.ClearTerminal(screen.ClearAttribute());
  for (const CellRun& run : changes.runs) frame.WriteRun(run);
  return std::move(frame).Finish();
}

// Every cell comes with its colours, and none is written past the terminal's last column:
// the terminal's own wrap is never taken, and it scrolls only where the steps say.
std::string TerminalPainter::PaintDirect(const DirectOutput& output,
                                         const std::vector<DirectStep>& steps) const {
  FrameWriter frame(glyphs_);
  for (const DirectStep& step : steps) {
    if (step.kind == DirectStep::Kind::kScroll) {
      frame.ScrollUp(output.Rows());
    } else {
      frame.WriteRun(step.run);
    }
  }
  frame.MoveCursor(output.CursorRow(), output.CursorColumn());
  return std::move(frame).Finish();
}

std::string TerminalPainter::PlaceCursor(const Screen& screen, TerminalSize size) {
  const std::optional<CursorCell> cursor = CursorCellOf(screen, size);
  if (!cursor) return {};
  std::string out;
  AppendCursorMove(out, cursor->row, cursor->column);
  return out;
}

std::string TerminalPainter::ShowCursor(const Screen& screen, TerminalSize size) {
  std::string out = PlaceCursor(screen, size);
  out += terminal::kSgrReset;
  out += terminal::kShowCursor;
  return out;
}

}  // namespace fdbutil
