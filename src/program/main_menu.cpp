#include "program/main_menu.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "conversion/conversion_pass.h"
#include "numbers/round_to_integer.h"
#include "run/run_end.h"

namespace fdbutil {
namespace {

struct MenuLine {
  int row;
  std::string_view text;
};

// The lines as they read for the letters of the run: {from} and {to} stand for its drive
// letters, which are one character each, so that every line keeps its length and its place.
constexpr std::array kMenuLines = {
    MenuLine{2, "Velmarion File Database Util"},
    MenuLine{3, "Version 1.0"},
    MenuLine{6, "< 1 >  Change Drive Letter Global"},
    MenuLine{8, "< 2 >  Exit Program and go to Dos"},
    MenuLine{20, "This will only change {from}: to {to}: in your database."},
    MenuLine{22, "To see how it works enter a file as being on {from}: and then have this"},
    MenuLine{23, "util change the drive letters for you."},
};

void Fill(Text& text, std::string_view field, char letter) {
  for (std::size_t at = text.find(field); at != Text::npos; at = text.find(field, at)) {
    text.replace(at, field.size(), 1, letter);
  }
}

Text WithLetters(std::string_view line, DriveLetters letters) {
  Text text(line);
  Fill(text, "{from}", letters.from);
  Fill(text, "{to}", letters.to);
  return text;
}

void PaintMenu(ProgramState& state, TextConsole& console, DriveLetters letters) {
  console.SetColours(15, 1);
  console.ClearScreen();
  for (const MenuLine& line : kMenuLines) {
    state.lineText = WithLetters(line.text, letters);
    state.lineRow = static_cast<float>(line.row);
    CenterLine(state, console);
  }
}

}  // namespace

void MainMenu(ProgramState& state, TextConsole& console, RunOptions options) {
  constexpr RunEnding kNormalEnd{RunEnding::Cause::kNormal, {}, 0};
  for (;;) {
    PaintMenu(state, console, options.letters);
    // The end of the input ends the run normally, as key 2 does.
    if (!WaitKey(state, console)) EndRun(kNormalEnd);
    if (state.choice < 1 || state.choice > 2) continue;
    if (RoundToInteger(state.choice) != 1) EndRun(kNormalEnd);
    if (!ConversionPass(state, console, options)) EndRun(kNormalEnd);
    // The backup keeps the database as it was before the first pass.
    options.backup = false;
  }
}

}  // namespace fdbutil
