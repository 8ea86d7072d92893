// The parts of the copy of a file that are the same on every system: its steps in their
// order, its close and its release, and the bytes copied through the program's memory, where
// the system cannot copy them itself.

#include "os/file_copy.h"

#include <algorithm>
#include <array>
#include <span>

#include "os/signals.h"
#include "run/run_state.h"

namespace fdbutil {
namespace {

// What a copy through memory moves at a time, and so between two safe points.
constexpr std::int64_t kMemoryPiece = 65'536;

}  // namespace

FileFailure FileCopy::Make(const SystemFile& source, const FileStatus& status,
                           std::string_view name) {
  name_ = name;
  if (const FileFailure created = Create(); created.Failed()) return created;
  CurrentRun().openFiles.Enter(this);
  if (const FileFailure filled = Fill(source, status); filled.Failed()) return filled;
  const SystemResult synced = file_.Sync();
  return synced.Failed() ? Failure(FileOperation::kSync, synced.error) : FileFailure{};
}

FileFailure FileCopy::Close() {
  CurrentRun().openFiles.Leave(this);
  DropTemporaryName();
  const SystemResult closed = file_.Close();
  return closed.Failed() ? Failure(FileOperation::kClose, closed.error) : FileFailure{};
}

void FileCopy::Release() {
  CurrentRun().openFiles.Leave(this);
  if (file_.IsOpen()) static_cast<void>(file_.Close());
  DropTemporaryName();
}

void FileCopy::DropTemporaryName() {
  if (!temporaryName_.empty()) static_cast<void>(RemoveFile(temporaryName_));
  temporaryName_.clear();
}

SystemResult FileCopy::CopyThroughMemory(const SystemFile& source, std::int64_t from,
                                         std::int64_t to) {
  std::array<std::uint8_t, kMemoryPiece> piece{};
  std::int64_t done = from;
  while (done < to) {
    ServicePendingSignals();
    const auto wanted = static_cast<std::size_t>(std::min(to - done, kMemoryPiece));
    const SystemResult read = source.ReadAt(std::span(piece.data(), wanted), done);
    if (read.Failed()) return read;
    if (read.value == 0) break;
    const SystemResult written =
        file_.WriteAt(std::span(piece.data(), static_cast<std::size_t>(read.value)), done);
    if (written.Failed()) return written;
    if (written.value == 0) break;
    done += written.value;
  }
  return {done, 0};
}

}  // namespace fdbutil
