#include "conversion/database_backup.h"

#include <algorithm>
#include <optional>

#include "conversion/open_refusals.h"
#include "os/error_mapping.h"
#include "os/file_copy.h"
#include "os/folder_names.h"
#include "run/run_end.h"

namespace fdbutil {
namespace {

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

// The numbered name `number` of `base` for the copy, or the next one that is free: a name
// that another program took since the names were read is never replaced.
void NameCopy(FileCopy& copy, const std::string& base, BackupNumber number, CodeLocation where) {
  for (;; number = OneAbove(number)) {
    const std::string name = NumberedName(base, number);
    const FileFailure named = copy.Name(name);
    if (!named.Failed()) return;
    if (!NameTaken(named.error)) RaiseFailure(named, where);
  }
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
  if (found.error != 0) RaiseFailure({FileOperation::kCreateBackup, base, found.error}, where);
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
    if (database.SameFileAs(name)) {
      Raise(FailureCode::kPathFileAccessError, {name, 0, kDatabaseUnderAnotherName}, where);
    }
  }
  return highest ? OneAbove(*highest) : BackupNumber("0");
}

// A failure after the copy was created leaves it to the end of the program, which gives it up.
void DatabaseBackup::Make(const BlockFile& database, CodeLocation where) const {
  RefuseWhenWriteOnly(database, where);
  const FileStatus status = database.File().Status();
  if (status.error != 0) {
    RaiseFailure({FileOperation::kPosition, database.Name(), status.error}, where);
  }
  const std::string base = BackupName(database.Name());
  const BackupNumber number = NextNumber(database.File(), base, where);
  FileCopy copy;
  if (const FileFailure made = copy.Make(database.File(), status, base); made.Failed()) {
    RaiseFailure(made, where);
  }
  // The new name is on the disk before the pass changes the database.
  NameCopy(copy, base, number, where);
  if (const FileFailure closed = copy.Close(); closed.Failed()) RaiseFailure(closed, where);
}

}  // namespace fdbutil
