/*
 * Paints the menu and serves one key per turn of an endless loop, which is left only through
 * EndRun. The shared ProgramState carries the data: the painting hands each line to CenterLine in
 * lineText and lineRow, and WaitKey leaves the key's number in choice.
 */
#include "program/main_menu.h"

#include <array>
#include <string_view>

#include "conversion/conversion_pass.h"
#include "failure/run_state.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {
namespace {

struct MenuLine {
  int row;
  std::string_view text;
};

constexpr std::array kMenuLines = {
    MenuLine{2, "Velmarion File Database Util"},
    MenuLine{3, "Version 1.0"},
    MenuLine{6, "< 1 >  Change Drive Letter Global"},
    MenuLine{8, "< 2 >  Exit Program and go to Dos"},
    MenuLine{20, "This will only change E: to F: in your database."},
    MenuLine{22, "To see how it works enter a file as being on E: and then have this"},
    MenuLine{23, "util change the drive letters for you."},
};

void PaintMenu(ProgramState& state, TextConsole& console) {
  console.SetColours(15, 1);
  console.ClearScreen();
  for (const MenuLine& line : kMenuLines) {
    state.lineText = line.text;
    state.lineRow = static_cast<float>(line.row);
    CenterLine(state, console);
  }
}

}  // namespace

void MainMenu(ProgramState& state, TextConsole& console, RunOptions options) {
  constexpr RunEnding kNormalEnd{RunEnding::Cause::kNormal, {}, 0};
  for (;;) {
    PaintMenu(state, console);
    // The end of the input ends the run normally, as key 2 does.
    if (!WaitKey(state, console)) EndRun(kNormalEnd);
    // Both limits belong to the range: 1 and 2 go on, while 0 or 7 only paints the menu again.
    if (state.choice < 1 || state.choice > 2) continue;
    if (RoundToInteger(state.choice) != 1) EndRun(kNormalEnd);
    // A pass that returns false ends the run with the normal ending, like key 2.
    if (!ConversionPass(state, console, options)) EndRun(kNormalEnd);
    // The backup keeps the database as it was before the first pass.
    options.backup = false;
  }
}

}  // namespace fdbutil
