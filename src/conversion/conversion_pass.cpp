#include "conversion/conversion_pass.h"

namespace fdbutil {

// The conversion is not built yet: key 1 leads back to the menu.
void ConversionPass(ProgramState&, TextConsole&) {}

}  // namespace fdbutil
