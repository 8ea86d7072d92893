#include "console/terminal_setup.h"

namespace fdbutil {

// The Windows console paints cells, takes every glyph as Unicode and sends each key whole as
// an event: the texts written straight to it go out as UTF-8, which the system layer hands on
// as UTF-16. What the environment says of a locale, a terminal or an escape wait concerns
// another system's terminal.
TerminalSetup DetectTerminalSetup() {
  return {};
}

}  // namespace fdbutil
