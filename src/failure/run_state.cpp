#include "failure/run_state.h"

namespace fdbutil {

RunState& Run() {
  static RunState run;
  return run;
}

}  // namespace fdbutil
