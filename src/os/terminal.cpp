#include "os/terminal.h"

#include "os/signals.h"

namespace fdbutil::terminal {

bool WriteAll(NativeHandle stream, std::string_view bytes) {
  Written written = WriteUntilInterrupted(stream, bytes);
  while (written == Written::kInterrupted) {
    ServicePendingSignals();
    written = WriteUntilInterrupted(stream, bytes);
  }
  return written == Written::kAll;
}

// A signal that cuts a write short is acted on before the write goes on, so that a full pipe
// that nobody reads or a stalled terminal never keeps a termination waiting.
void WriteUnlessEnding(NativeHandle stream, std::string_view bytes) {
  while (WriteUntilInterrupted(stream, bytes) == Written::kInterrupted) {
    if (EndingOnSignal()) return;
    ServicePendingSignals();
  }
}

}  // namespace fdbutil::terminal
