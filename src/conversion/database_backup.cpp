#include "conversion/database_backup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "conversion/file_opening.h"
#include "os/error_mapping.h"
#include "os/folder_names.h"
#include "os/signals.h"
#include "run/run_end.h"
#include "run/run_state.h"

namespace fdbutil {
namespace {

// What a copy through memory moves at a time.
constexpr std::int64_t kCopyChunk = 65'536;
// What one copy inside the system moves at most: a termination signal is acted on between
// two pieces, however large the database.
constexpr std::int64_t kSystemCopyPiece = std::int64_t{8} << 20;
// The reason beside the report for a database whose handle cannot read it for the copy.
constexpr std::string_view kMayOnlyBeWritten = "Permission denied (may only be written)";

// A backup's number, as its decimal digits without leading zeros ("0" for the first backup,
// which has none in its name): compared and counted on as text, as cp --backup=numbered does.
using BackupNumber = std::string;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The number N of a name `base`.~N~, base in any case and N digits of any length, nothing for
// any other name.
std::optional<BackupNumber> NumberOf(std::string_view name, std::string_view base) {
  if (!BeginsInAnyCase(name, base)) return std::nullopt;
  const std::string_view rest = name.substr(base.size());
  if (!rest.starts_with(".~") || !rest.ends_with('~') || rest.size() < 4) return std::nullopt;
  const std::string_view digits = rest.substr(2, rest.size() - 3);
  if (!std::ranges::all_of(digits, IsDigit)) return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  return BackupNumber(first == std::string_view::npos ? "0" : digits.substr(first));
}

// A longer number is a higher one; of two as long, the one higher in byte order.
bool Below(const BackupNumber& lower, const BackupNumber& higher) {
  if (lower.size() != higher.size()) return lower.size() < higher.size();
  return lower < higher;
}

BackupNumber OneAbove(BackupNumber number) {
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return number;
    }
    *digit = '0';
  }
  return "1" + number;
}

std::string NumberedName(const std::string& base, const BackupNumber& number) {
  return number == "0" ? base : base + ".~" + number + "~";
}

// The copy while it is made. It stands in the list of open files, so that every end of the
// program, a failure's or a signal's, gives it up: a file without a name vanishes with its
// handle, and a temporary name is removed.
class PartialCopy final : public OpenFile {
 public:
  PartialCopy() = default;
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  ~PartialCopy() {
    if (file_.IsOpen()) Release();
  }

  // Without a name, or under a temporary name beginning with `base` where the file system
  // has no files without a name.
  void Create(const std::string& base, CodeLocation where) {
    SystemResult created = file_.CreateUnnamed(".");
    if (created.Failed() && NotSupportedHere(FileOperation::kCreateBackup, created.error)) {
      created = file_.CreateUnique(base + ".", temporaryName_);
    }
    if (created.Failed())
      FailFileOperation(base, FileOperation::kCreateBackup, created.error, where);
    CurrentRun().openFiles.Enter(this);
  }

  // The numbered name `number` of `base`, or the next one that is free: a name that another
  // program took since the names were read is never replaced. The value is the name given.
  std::string Name(const std::string& base, BackupNumber number, CodeLocation where) {
    for (;; number = OneAbove(number)) {
      std::string name = NumberedName(base, number);
      const SystemResult named = temporaryName_.empty() ? file_.GiveName(name) : NameCopy(name);
      if (!named.Failed()) return name;
      if (!NameTaken(named.error)) {
        FailFileOperation(name, FileOperation::kCreateBackup, named.error, where);
      }
    }
  }

  // Once named: the temporary name goes, and the handle.
  void Close(std::string_view name, CodeLocation where) {
    CurrentRun().openFiles.Leave(this);
    if (!temporaryName_.empty()) static_cast<void>(RemoveFile(temporaryName_));
    const SystemResult closed = file_.Close();
    if (closed.Failed()) FailFileOperation(name, FileOperation::kClose, closed.error, where);
  }

  SystemFile& File() { return file_; }
  void ReleaseAtEnd() override { Release(); }
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  void Release() {
    CurrentRun().openFiles.Leave(this);
    static_cast<void>(file_.Close());
    if (!temporaryName_.empty()) static_cast<void>(RemoveFile(temporaryName_));
  }

  // The copy under a temporary name gets its name as a further one, so that a name taken
  // meanwhile is never replaced; where the file system keeps one name only, the temporary
  // name becomes the name, and is gone then.
  SystemResult NameCopy(const std::string& name) {
    const SystemResult linked = LinkFile(temporaryName_, name);
    if (!linked.Failed() || !KeepsOneNameOnly(linked.error)) return linked;
    const SystemResult moved = MoveFileWithoutReplacing(temporaryName_, name);
    if (!moved.Failed()) temporaryName_.clear();
    return moved;
  }

  SystemFile file_;
  std::string temporaryName_;  // empty for a file without a name, or once it has its name
};

// A step that the file system cannot take at all is no failure (os/error_mapping.h).
bool Failed(FileOperation operation, const SystemResult& result) {
  return result.Failed() && !NotSupportedHere(operation, result.error);
}

// One stretch of the database's bytes, from `start` up to `end`.
struct Stretch {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The next stretch of data at `from` or later, within `length`; empty when only a hole
// follows. Where the file system cannot tell, all the rest is data.
Stretch NextData(const SystemFile& database, std::int64_t from, std::int64_t length) {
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
SystemResult CopyThroughMemory(SystemFile& copy, const SystemFile& database, std::int64_t offset,
                               std::int64_t length) {
  std::array<std::uint8_t, kCopyChunk> chunk{};
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(length, kCopyChunk));
  const SystemResult read = database.ReadAt(std::span(chunk.data(), wanted), offset);
  if (read.Failed() || read.value == 0) return read;
  return copy.WriteAt(std::span(chunk.data(), static_cast<std::size_t>(read.value)), offset);
}

// The value is the end of what was copied: before the stretch's end when the database ended
// sooner. Each piece begins at a safe point.
SystemResult CopyStretch(SystemFile& copy, const SystemFile& database, Stretch stretch) {
  std::int64_t done = stretch.start;
  bool inSystem = true;
  while (done < stretch.end) {
    ServicePendingSignals();
    const std::int64_t left = stretch.end - done;
    const SystemResult copied =
        inSystem ? copy.CopyFrom(database, done, std::min(left, kSystemCopyPiece))
                 : CopyThroughMemory(copy, database, done, left);
    if (inSystem && copied.Failed() && NotSupportedHere(FileOperation::kCopy, copied.error)) {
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
SystemResult CopyData(SystemFile& copy, const SystemFile& database, std::int64_t length) {
  // A clone that failed part way must leave no data behind.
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

// A clone where the file system makes one, a copy where it cannot clone these files at all.
void FillCopy(SystemFile& copy, const SystemFile& database, std::int64_t length,
              const std::string& base, CodeLocation where) {
  const SystemResult cloned = copy.CloneFrom(database);
  if (!cloned.Failed()) return;
  if (!NotSupportedHere(FileOperation::kClone, cloned.error)) {
    FailFileOperation(base, FileOperation::kClone, cloned.error, where);
  }
  const SystemResult copied = CopyData(copy, database, length);
  if (copied.Failed()) FailFileOperation(base, FileOperation::kCopy, copied.error, where);
}

// The copy reads the database through the pass's own handle, which its lock lets through.
void RefuseWhenWriteOnly(const BlockFile& database, CodeLocation where) {
  if (database.MayRead()) return;
  Raise(FailureCode::kPathFileAccessError, {database.Name(), 0, kMayOnlyBeWritten}, where);
}

}  // namespace

std::string BackupName(std::string_view databaseName) {
  return std::string(databaseName) + ".bak";
}

// The names are read in any case, as a backup made where names have no case
// (ALLFILES.DAT.BAK) counts too.
DatabaseBackup::DatabaseBackup(std::string_view databaseName, CodeLocation where) {
  const std::string base = BackupName(databaseName);
  const std::string_view prefixes[] = {base};
  FolderNames found = NamesInFolder(".", prefixes);
  if (found.error != 0) FailFileOperation(base, FileOperation::kCreateBackup, found.error, where);
  names_ = std::move(found.names);
}

// The number of the next backup, "0" for `base` itself when no backup exists. An existing
// backup that is the database would be converted by the pass: the run stops before that.
BackupNumber DatabaseBackup::NextNumber(const SystemFile& database, const std::string& base,
                                        CodeLocation where) const {
  std::optional<BackupNumber> highest;
  for (const std::string& name : names_) {
    const std::optional<BackupNumber> number =
        SameInAnyCase(name, base) ? BackupNumber("0") : NumberOf(name, base);
    if (!number) continue;
    if (!highest || Below(*highest, *number)) highest = number;
    if (StatusOf(name).identity == database.Identity()) {
      Raise(FailureCode::kPathFileAccessError, {name, 0, "is the database under another name"},
            where);
    }
  }
  return highest ? OneAbove(*highest) : BackupNumber("0");
}

// A failure after the copy was created leaves it to the end of the program, which gives it up.
void DatabaseBackup::Make(const BlockFile& database, CodeLocation where) const {
  RefuseWhenWriteOnly(database, where);
  const FileStatus status = database.File().Status();
  if (status.error != 0) {
    FailFileOperation(database.Name(), FileOperation::kPosition, status.error, where);
  }
  const std::string base = BackupName(database.Name());
  const BackupNumber number = NextNumber(database.File(), base, where);
  PartialCopy copy;
  copy.Create(base, where);
  FillCopy(copy.File(), database.File(), status.size, base, where);
  // The database's owner keeps the use of the backup when another user, such as root, made
  // it; where the copy cannot be given away, or the file system keeps no owners or
  // permissions, it stays its maker's alone. The owner goes first: a change of owner may
  // clear permission bits.
  static_cast<void>(copy.File().SetOwner(status.owner, status.group));
  static_cast<void>(copy.File().SetPermissions(status.permissions));
  const SystemResult synced = copy.File().Sync();
  if (Failed(FileOperation::kSync, synced)) {
    FailFileOperation(base, FileOperation::kSync, synced.error, where);
  }
  const std::string name = copy.Name(base, number, where);
  copy.Close(name, where);
  // The new name must reach the disk before the pass changes the database.
  const SystemResult settled = SyncFolder(".");
  if (Failed(FileOperation::kSync, settled)) {
    FailFileOperation(name, FileOperation::kSync, settled.error, where);
  }
}

}  // namespace fdbutil
