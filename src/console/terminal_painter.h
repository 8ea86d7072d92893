#pragma once
// The screen model turned into terminal output: the cells that changed, as bytes.

#include <string>
#include <vector>

#include "console/direct_output.h"
#include "console/glyph_encoding.h"
#include "console/screen.h"
#include "console/screen_diff.h"
#include "os/terminal.h"

namespace fdbutil {

// The screen fills a terminal of the size taken for one that does not tell its own.
static_assert(TerminalSize{}.rows == Screen::kRows && TerminalSize{}.columns == Screen::kColumns);

// Turns the screen model into terminal output: the runs of the screen's diff as glyphs in the
// terminal's character set, SGR colours and cursor moves. Pure: it returns bytes and never
// touches a file descriptor.
class TerminalPainter {
 public:
  explicit TerminalPainter(GlyphEncoding glyphs = GlyphEncoding::Utf8()) : glyphs_(glyphs) {}

  // Bytes that bring the terminal to `screen`, drawn at the top-left, clipped to `size`: the
  // cells that differ from what the terminal shows (console/screen_diff.h). A repaint clears
  // the terminal in the clearing colour first. The terminal's cursor stays hidden and the
  // output ends with SGR reset.
  std::string Paint(const Screen& screen, TerminalSize size);
  // The next Paint repaints in full (after a resize, or when the terminal came back).
  void Invalidate() { diff_.Invalidate(); }

  // Bytes that bring the terminal through the steps of direct output, the failure report and
  // the prompt over the last Paint, each cell in its colours, and put the terminal's cursor
  // where the output left it, still hidden. The output ends with SGR reset.
  std::string PaintDirect(const DirectOutput& output, const std::vector<DirectStep>& steps) const;

  // Puts the terminal's cursor where the model's cursor is (column 81 as column 80),
  // without showing it.
  static std::string PlaceCursor(const Screen& screen, TerminalSize size);
  // PlaceCursor, then shows the cursor again: the screen as the program leaves it.
  static std::string ShowCursor(const Screen& screen, TerminalSize size);

 private:
  GlyphEncoding glyphs_;
  ScreenDiff diff_;
};

}  // namespace fdbutil
