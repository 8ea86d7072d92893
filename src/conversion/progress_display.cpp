#include "conversion/progress_display.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "numbers/float_exceptions.h"
#include "numbers/numeric_value.h"
#include "numbers/round_to_integer.h"
#include "run/run_end.h"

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

}  // namespace

float FrameTableReader::Read(CodeLocation where) {
  if (line_ >= kFrameTable.size()) Raise(FailureCode::kOutOfData, where);
  const std::string_view line = kFrameTable[line_];
  const std::size_t comma = line.find(',', offset_);
  std::string_view item = line.substr(offset_);
  if (comma == std::string_view::npos) {
    ++line_;
    offset_ = 0;
  } else {
    item = item.substr(0, comma - offset_);
    offset_ = comma + 1;
  }
  return StoreSingle(NumericValue(item), where);
}

Text PairText(float count, float code, CodeLocation where) {
  const int copies = RoundToInteger(count, where);
  const int character = RoundToInteger(code, where);
  if (copies < 0 || character < 0 || character > 255) {
    Raise(FailureCode::kIllegalFunctionCall, where);
  }
  return Text(static_cast<std::size_t>(copies), static_cast<char>(character));
}

// An empty database has nothing left to do, so its bar is full; dividing by its length of 0
// would stop the program instead.
float BarLength(float bytesDone, float fileLength) {
  if (fileLength == 0) return kBarCells;
  const float length = Quotient(static_cast<long double>(bytesDone) * kBarCells, fileLength);
  return length > kBarCells ? kBarCells : length;
}

// One cell more needs a quotient of cells + 1/2 at least. Rounded twice, to the wide format
// and then to single precision, the quotient exceeds the exact one by less than 2^-23 of
// itself, so the exact quotient, and with it `bytesDone`, is more than 1 - 2^-22 of what
// gives cells + 1/2 exactly. The bound is rounded down to single precision.
float BarGrowsFrom(int cells, float fileLength) {
  if (fileLength == 0 || cells >= kBarCells) return std::numeric_limits<float>::infinity();
  constexpr double kRoundingMargin = 1 - 0x1p-22;
  const double bound = (cells + 0.5) * fileLength / kBarCells * kRoundingMargin;
  const auto single = static_cast<float>(bound);
  return single > bound ? std::nextafter(single, 0.0F) : single;
}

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
  const int cells = RoundToInteger(state.barLength);
  static const Text fullBar(kBarCells, kBarCharacter);
  console.PrintText(std::string_view(fullBar).substr(0, static_cast<std::size_t>(cells)), false);
  console.FlushIfDue();
}

PassProgress::PassProgress(ProgramState& state, TextConsole& console)
    : state_(state), console_(console) {
  DrawProgressFrame(state, console);
  KeepStretch();
}

void PassProgress::Draw() {
  UpdateProgressBar(state_, console_);
  KeepStretch();
}

void PassProgress::KeepStretch() {
  keptFrom_ = state_.bytesDone;
  keptBelow_ = BarGrowsFrom(RoundToInteger(state_.barLength), state_.fileLength);
}

}  // namespace fdbutil
