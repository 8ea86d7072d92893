/*
 * Joins the whole message for one WriteAll call; only the text is filtered, so the closing line
 * end stays real.
 */
#include "program/error_line.h"

#include <string>

#include "console/visible_controls.h"
#include "os/terminal.h"

namespace fdbutil {

bool WriteErrorLine(std::string_view text, HighBytes set) {
  return terminal::WriteAll(StandardHandle(StandardStream::kError),
                            "fdbutil: " + WithControlsShown(text, set) + "\n");
}

}  // namespace fdbutil
