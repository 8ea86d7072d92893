#pragma once
// The progress display: its title, the scale and frame drawn from the frame table, and the
// bar of each block.

#include <array>
#include <cstddef>
#include <string_view>

#include "console/text_console.h"
#include "failure/report.h"
#include "state/program_state.h"

namespace fdbutil {

// Screen rows 11 to 14 of the progress display, run-length coded as (count, character code)
// pairs and ended by the pair (999, 999): the 0% to 100% scale, the frame's top border with
// its ticks, the light-shade bar track and the bottom border.
inline constexpr std::array<std::string_view, 4> kFrameTable = {
    " 1,32,1,48,1,37,17,32,1,50,1,53,1,37,16,32,1,53,1,48",
    " 1,37,15,32,1,55,1,53,1,37,16,32,1,49,2,48,1,37",
    " 1,201,1,207,19,205,1,207,18,205,1,207,17,205,1,207,19,205",
    " 1,207,1,187,1,186,78,176,1,186,1,200,78,205,1,188,999,999",
};

// The count of the pair that ends the table.
inline constexpr float kFrameTableEnd = 999;

// Reads the numbers of the frame table one after another, from the first line on. A number
// runs from behind the previous comma to the next comma or the end of its line and is read
// like NumericValue reads a text; at the end of a line reading goes on with the next line.
class FrameTableReader {
 public:
  // The next number as a single-precision value; past the last one, "Out of DATA".
  float Read(CodeLocation where = CodeLocation::Here());

 private:
  std::size_t line_ = 0;
  std::size_t offset_ = 0;
};

// What one pair draws: `count` copies of the character `code`. A count below 0 or a code
// outside 0 to 255 fails with "Illegal function call".
Text PairText(float count, float code, CodeLocation where = CodeLocation::Here());

// The progress screen takes `bytesDone` and `fileLength` from the program-wide state
// (ProgramState) and leaves `choice`, `frameCode` and `barLength` there, not as arguments.
//
// Clears the screen to white on blue, shows the title "Fixing File Database", draws the
// scale and the empty bar frame on rows 11 to 14 from the frame table, then the first bar.
// `choice` and `frameCode` take each pair as it is read and hold 999 afterwards.
void DrawProgressFrame(ProgramState& state, TextConsole& console);

// Draws the bar for `bytesDone` of `fileLength` in yellow over the track on row 13: up to 78
// cells, drawn over what is there and never erased. Stores its BarLength in `barLength`.
void UpdateProgressBar(ProgramState& state, TextConsole& console);

// The length of the bar for `bytesDone` of `fileLength`: that share of 78 cells, as a
// single-precision quotient, cut to 78; its cells are the length rounded, halves to the even
// number. An empty database counts as done.
float BarLength(float bytesDone, float fileLength);

// The least `bytesDone` at which a bar of `cells` cells over `fileLength` can have more: from
// the `bytesDone` that gave `cells` up to below this one, the cell count stays. The length
// grows with `bytesDone`, so that one bound holds for every value in between.
float BarGrowsFrom(int cells, float fileLength);

// The progress bar of one pass, after every block. Its cell count changes at most 78 times a
// pass, so the bar is worked out and drawn anew only once `bytesDone` has left the stretch
// over which its cell count stays; within it the same bar is printed again, which leaves the
// screen as it is and costs next to nothing. What it shows is always what UpdateProgressBar
// would draw; `barLength` holds the length of the bar drawn last.
class PassProgress {
 public:
  // Draws the progress frame with the first bar.
  PassProgress(ProgramState& state, TextConsole& console);
  // The bar for `state.bytesDone`. Nothing else may print on the screen between two updates.
  void Update();

 private:
  void Draw();
  void KeepStretch();

  ProgramState& state_;
  TextConsole& console_;
  // The `bytesDone` values over which the bar drawn last keeps its cell count.
  float keptFrom_ = 0;
  float keptBelow_ = 0;
};

inline void PassProgress::Update() {
  if (state_.bytesDone >= keptFrom_ && state_.bytesDone < keptBelow_) {
    console_.RepeatPrint();
  } else {
    Draw();
  }
}

}  // namespace fdbutil
