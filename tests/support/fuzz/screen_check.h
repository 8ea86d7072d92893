#pragma once
// The fuzz check of the screen model and the painter, played on virtual terminals.

#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Runs the console operations that the input spells out on a Screen, and paints it with a
// TerminalPainter onto virtual terminals of input-chosen sizes. Checks the cursor and cell
// rules of the model, the bytes of the redirected stream, and that the painter's output
// stays inside the terminal and shows the screen. Empty when all hold, else what broke.
std::string CheckScreen(std::span<const std::uint8_t> input);

}  // namespace fdbutil::fuzz
