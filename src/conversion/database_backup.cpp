#include "conversion/database_backup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "failure/run_time_error.h"
#include "os/errno_mapping.h"

namespace fdbutil {
namespace {

// What a copy through memory moves at a time.
constexpr std::int64_t kCopyChunk = 65'536;

// The copy so far, under its own name until it is whole.
struct PartialCopy {
  PosixFile file;
  std::string name;
};

// The partial copy goes, so that a failed backup leaves nothing of its own behind.
[[noreturn]] void Abandon(PartialCopy& copy, FailureCode code, CodeLocation where) {
  if (copy.file.IsOpen()) static_cast<void>(copy.file.Close());
  static_cast<void>(RemoveFile(copy.name));
  Raise(code, where);
}

// A step that the file system cannot take at all is no failure (os/errno_mapping.h).
bool Failed(FileOperation operation, const SystemResult& result) {
  return result.Failed() && !CannotBeDone(operation, result.error);
}

// One stretch of the database's bytes, from `start` up to `end`.
struct Stretch {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The next stretch of data at `from` or later, within `length`; empty when only a hole
// follows. Where the file system cannot tell, all the rest is data.
Stretch NextData(const PosixFile& database, std::int64_t from, std::int64_t length) {
  const SystemResult data = database.FindData(from);
  if (data.Failed()) {
    return FindsOnlyHole(data.error) ? Stretch{length, length} : Stretch{from, length};
  }
  const std::int64_t start = std::min(data.value, length);
  const SystemResult hole = database.FindHole(start);
  return {start, hole.Failed() ? length : std::min(hole.value, length)};
}

// Copies up to `length` bytes at `offset` through the program's memory, for two files
// between which the system cannot copy; the value is the number of bytes copied, 0 at the
// database's end.
SystemResult CopyThroughMemory(PosixFile& copy, const PosixFile& database, std::int64_t offset,
                               std::int64_t length) {
  std::array<std::uint8_t, kCopyChunk> chunk{};
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyChunk));
  const SystemResult read = database.ReadAt(std::span(chunk.data(), wanted), offset);
  if (read.Failed() || read.value == 0) return read;
  return copy.WriteAt(std::span(chunk.data(), static_cast<std::size_t>(read.value)), offset);
}

// The value is the end of what was copied: before the stretch's end when the database ended
// sooner.
SystemResult CopyStretch(PosixFile& copy, const PosixFile& database, Stretch stretch) {
  std::int64_t done = stretch.start;
  bool inSystem = true;
  while (done < stretch.end) {
    const SystemResult copied = inSystem
                                    ? copy.CopyFrom(database, done, stretch.end - done)
                                    : CopyThroughMemory(copy, database, done, stretch.end - done);
    if (inSystem && copied.Failed() && CannotBeDone(FileOperation::kCopy, copied.error)) {
      inSystem = false;
      continue;
    }
    if (copied.Failed()) return copied;
    if (copied.value == 0) break;
    done += copied.value;
  }
  return {done, 0};
}

// Only the data are copied, so that the holes of a sparse database stay holes: a copy that
// filled them could need far more room than the disk has.
SystemResult CopyData(PosixFile& copy, const PosixFile& database, std::int64_t length) {
  if (!copy.CloneFrom(database).Failed()) return {};
  // No clone on this file system: a clone that failed part way must leave no data behind.
  if (const SystemResult emptied = copy.TruncateTo(0); emptied.Failed()) return emptied;
  for (std::int64_t done = 0; done < length;) {
    const Stretch data = NextData(database, done, length);
    if (data.start == data.end) return copy.TruncateTo(length);  // a hole up to the end
    const SystemResult copied = CopyStretch(copy, database, data);
    if (copied.Failed() || copied.value < data.end) return copied;
    done = data.end;
  }
  return {};
}

}  // namespace

void BackUpDatabase(const PosixFile& database, std::string_view name, CodeLocation where) {
  const FileStatus status = database.Status();
  if (status.error != 0) Raise(FailureCodeFor(FileOperation::kPosition, status.error), where);
  PartialCopy copy;
  const SystemResult created = copy.file.CreateUnique(std::string(name) + ".", copy.name);
  if (created.Failed()) Raise(FailureCodeFor(FileOperation::kCreateBackup, created.error), where);
  const SystemResult copied = CopyData(copy.file, database, status.size);
  if (copied.Failed()) Abandon(copy, FailureCodeFor(FileOperation::kCopy, copied.error), where);
  // The database's owner keeps the use of the backup when another user, such as root, made
  // it; where the copy cannot be given away, or the file system keeps no owners or
  // permissions, it stays its maker's alone. The owner goes first: a change of owner may
  // clear permission bits.
  static_cast<void>(copy.file.SetOwner(status.owner, status.group));
  static_cast<void>(copy.file.SetPermissions(status.permissions));
  const SystemResult synced = copy.file.Sync();
  if (Failed(FileOperation::kSync, synced)) {
    Abandon(copy, FailureCodeFor(FileOperation::kSync, synced.error), where);
  }
  const SystemResult closed = copy.file.Close();
  if (closed.Failed()) Abandon(copy, FailureCodeFor(FileOperation::kClose, closed.error), where);
  const SystemResult renamed = RenameFile(copy.name, name);
  if (renamed.Failed()) {
    Abandon(copy, FailureCodeFor(FileOperation::kCreateBackup, renamed.error), where);
  }
  // The new name must reach the disk before the pass changes the database.
  const SystemResult settled = SyncFolder(".");
  if (Failed(FileOperation::kSync, settled)) {
    Raise(FailureCodeFor(FileOperation::kSync, settled.error), where);
  }
}

}  // namespace fdbutil
