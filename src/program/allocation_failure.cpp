#include "program/allocation_failure.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "failure/report.h"
#include "os/error_mapping.h"
#include "os/terminal.h"
#include "os/terminal_session.h"
#include "run/run_end.h"
#include "run/run_state.h"

namespace fdbutil {
namespace {

// Enough for every allocation of the report and the end, a full repaint of the screen and a
// key read at the prompt included.
constexpr std::size_t kReserveBytes = std::size_t{64} * 1024;

void* reserve = nullptr;
bool reporting = false;

// What the output takes before it fails or a signal comes.
void WriteOut(std::string_view bytes) {
  static_cast<void>(
      terminal::WriteUntilInterrupted(StandardHandle(StandardStream::kOutput), bytes));
}

// Another allocation failed while the first one was reported: the report goes out once more,
// past the screen, and the program ends as it can without memory.
[[noreturn]] void EndWithoutMemory() {
  const RunState& run = CurrentRun();
  const FailureCode code = run.failureCode.value_or(FailureCode::kOutOfStringSpace);
  WriteOut(ReportLine(code, CodeLocation::Here()).View());
  Session().ShowCursor();
  Session().Leave();
  std::_Exit(static_cast<int>(code));
}

void OnAllocationFailure() {
  if (std::exchange(reporting, true)) EndWithoutMemory();
  std::free(std::exchange(reserve, nullptr));
  if (const auto opening = FileOpeningScope::Innermost()) {
    Raise(FailureCode::kOutOfMemory, {opening->file, OutOfMemoryError(), {}}, opening->where);
  }
  Raise(FailureCode::kOutOfStringSpace);
}

}  // namespace

void ReportAllocationFailures() {
  std::set_new_handler(OnAllocationFailure);
  reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) OnAllocationFailure();
}

}  // namespace fdbutil
