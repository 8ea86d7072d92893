#include "conversion/progress_display.h"

#include <string_view>

#include "conversion/frame_table.h"
#include "numbers/float_exceptions.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {
namespace {

constexpr int kTitleRow = 9;
constexpr int kTitleColumn = 30;
constexpr int kBarRow = 13;
constexpr int kBarColumn = 2;
constexpr int kBarCells = 78;
constexpr int kBarColour = 14;
constexpr char kBarCharacter = static_cast<char>(178);

void DrawFrameRows(ProgramState& state, TextConsole& console) {
  FrameTableReader table;  // each frame is read from the table's first line
  for (;;) {
    state.choice = table.Read();
    state.frameCode = table.Read();
    if (state.choice == kFrameTableEnd) return;
    console.PrintText(PairText(state.choice, state.frameCode), false);
  }
}

// An empty database has nothing left to do, so its bar is full; dividing by its length of 0
// would stop the program instead.
float BarLength(float bytesDone, float fileLength) {
  if (fileLength == 0) return kBarCells;
  return Quotient(static_cast<long double>(bytesDone) * kBarCells, fileLength);
}

}  // namespace

void DrawProgressFrame(ProgramState& state, TextConsole& console) {
  console.SetColours(15, 1);
  console.ClearScreen();
  state.lineText = "Fixing File Database";
  console.MoveCursor(kTitleRow, kTitleColumn);
  console.PrintText(state.lineText, true);
  console.PrintText("", true);
  DrawFrameRows(state, console);
  UpdateProgressBar(state, console);
}

void UpdateProgressBar(ProgramState& state, TextConsole& console) {
  state.barLength = BarLength(state.bytesDone, state.fileLength);
  console.MoveCursor(kBarRow, kBarColumn);
  console.SetColours(kBarColour);
  if (state.barLength > kBarCells) state.barLength = kBarCells;
  const int cells = RoundToInteger(state.barLength);
  // The bar is drawn for every block of a pass: it is cut from one full bar, not built.
  static const Text fullBar(kBarCells, kBarCharacter);
  console.PrintText(std::string_view(fullBar).substr(0, static_cast<std::size_t>(cells)), false);
  console.FlushIfDue();
}

}  // namespace fdbutil
