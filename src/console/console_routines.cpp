/*
 * Passes data between the shared ProgramState and the console: WaitKey fills in the key fields,
 * CenterLine reads the line fields.
 */
#include "console/console_routines.h"

#include "numbers/float_exceptions.h"
#include "numbers/numeric_value.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {

bool WaitKey(ProgramState& state, TextConsole& console) {
  for (state.keyText = console.PollKey(); state.keyText.empty();
       state.keyText = console.PollKey()) {
    if (console.InputEnded()) return false;
    console.AwaitInput();
  }
  state.choice = StoreSingle(NumericValue(state.keyText));
  return true;
}

void CenterLine(ProgramState& state, TextConsole& console) {
  // Converted before subtracting, so 90 characters give -10 free columns; the unsigned size would
  // wrap round instead.
  const long double free = Screen::kColumns - static_cast<long double>(state.lineText.size());
  const int column = RoundToInteger(free / 2);
  const int row = RoundToInteger(state.lineRow);
  console.MoveCursor(row, column);
  console.PrintText(state.lineText, true);
}

}  // namespace fdbutil
