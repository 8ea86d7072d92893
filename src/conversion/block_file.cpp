#include "conversion/block_file.h"

#include <array>

#include "conversion/found_name.h"
#include "conversion/open_refusals.h"
#include "run/run_end.h"
#include "run/run_state.h"

namespace fdbutil {

BlockFile::~BlockFile() {
  if (file_.IsOpen()) Release();
}

// The name is found, the file opened in the first mode that it allows, locked, and listed as
// open.
void BlockFile::Open(std::string_view name, Block& buffer, CodeLocation where) {
  FoundName found(name, FileOperation::kCreateDatabase, where);
  OpenFirstAllowedMode(found);
  name_ = found.Stored();
  TakeOver(name, buffer, where);
}

bool BlockFile::OpenToRead(std::string_view name, Block& buffer, CodeLocation where) {
  FoundName found(name, where);
  const SystemResult opened = found.Open(file_, {OpenMode::kReadOnly, LinkRule::kFollowTrusted});
  // A name that the folder holds, such as a link to a missing file, fails as it would in Open.
  if (NamesMissingFile(opened.error) && !found.InFolder()) return false;
  if (opened.Failed()) found.Fail(FileOperation::kOpenDatabase, opened.error);
  readOnlyCause_ = ReadOnlyCause::kNone;
  refusal_ = 0;
  name_ = found.Stored();
  TakeOver(name, buffer, where);
  return true;
}

// The open file becomes the block file: locked, with the buffer and at its start, and listed
// as open under the name that it was opened by.
void BlockFile::TakeOver(std::string_view name, Block& buffer, CodeLocation where) {
  LockAgainstOthers(where);
  buffer_ = &buffer;
  atEnd_ = false;
  lastRead_ = {};
  CurrentRun().ListOpened(this, name, where);
}

void BlockFile::OpenFirstAllowedMode(FoundName& found) {
  readOnlyCause_ = ReadOnlyCause::kNone;
  refusal_ = TryMode(found, OpenMode::kReadWrite);
  if (refusal_ == 0) return;
  const int writeRefusal = TryMode(found, OpenMode::kWriteOnly);
  if (writeRefusal == 0) return;
  readOnlyCause_ = ReadOnlyCauseOf(writeRefusal);
  refusal_ = writeRefusal;
  const int readRefusal = TryMode(found, OpenMode::kReadOnly);
  if (readRefusal == 0) return;
  found.Fail(FileOperation::kOpenDatabase, readRefusal);
}

// 0 when the file is open in this mode, the refusal when a weaker mode may be tried.
int BlockFile::TryMode(FoundName& found, OpenMode mode) {
  const SystemResult opened = found.Open(file_, {mode, LinkRule::kFollowTrusted});
  if (!opened.Failed()) return 0;
  if (RefusesAccess(opened.error)) return opened.error;
  found.Fail(FileOperation::kOpenDatabase, opened.error);
}

// Locks are advisory here: only a lock of our own keeps a program that locks its records
// from updating a block that the pass holds in hand and is about to write back, and keeps a
// second pass away. Where the file system keeps no locks, the pass goes on without. A device
// in place of the database is no file of records, and a lock on it would reach every other
// program that uses that device.
void BlockFile::LockAgainstOthers(CodeLocation where) {
  if (file_.Kind() != FileKind::kRegular) return;
  const SystemResult locked = file_.LockWhole();
  if (!locked.Failed()) return;
  static_cast<void>(file_.Close());
  Raise(FailureCodeFor(FileOperation::kLock, locked.error), {name_, 0, kLockedByOthers}, where);
}

std::int64_t BlockFile::Length(CodeLocation where) {
  const FileStatus status = file_.Status();
  if (status.error != 0) RaiseFailure({FileOperation::kPosition, name_, status.error}, where);
  return status.size;
}

void BlockFile::FailBlockNumber(CodeLocation where) const {
  Raise(FailureCode::kBadRecordNumber, {name_, 0, "File too large (its blocks end at 4 GiB)"},
        where);
}

void BlockFile::FailRead(int error, CodeLocation where) const {
  Raise(FailureCodeFor(FileOperation::kRead, error), {name_, HandleError(error), {}}, where);
}

void BlockFile::WriteLastByte(std::int32_t number, std::uint8_t byte, CodeLocation where) {
  const std::int64_t offset = BlockOffset(number, where) + kBlockLength - 1;
  const std::array<std::uint8_t, 1> bytes{byte};
  Store(bytes, offset, where);
}

// A write that failed, or stopped short. A full disk closes the file before the report; any
// other failure leaves it to the end of the program.
void BlockFile::FailStore(SystemResult written, std::int64_t offset, CodeLocation where) {
  if (written.Failed()) {
    FailWrite(FailureCodeFor(FileOperation::kWrite, written.error, readOnlyCause_),
              HandleError(written.error), where);
  }
  FailWrite(FailureCode::kDiskFull, ShortWriteError(offset + written.value), where);
}

// A handle that may only read refuses every write, and one that may only write every read;
// the reason is the refusal that left it so.
int BlockFile::HandleError(int error) const {
  return WrongHandleMode(error) && refusal_ != 0 ? refusal_ : error;
}

void BlockFile::FailWrite(FailureCode code, int error, CodeLocation where) {
  if (code == FailureCode::kDiskFull) Release();
  Raise(code, {name_, error, {}}, where);
}

void BlockFile::Close(CodeLocation where) {
  StoreOnDisk(where);
  CurrentRun().openFiles.Leave(this);
  buffer_ = nullptr;
  const SystemResult closed = file_.Close();
  if (closed.Failed()) RaiseFailure({FileOperation::kClose, name_, closed.error}, where);
}

// A pass has ended normally only once its blocks are on the disk; a handle that may only
// read has written nothing. A file whose storing failed is given up before the report.
void BlockFile::StoreOnDisk(CodeLocation where) {
  if (file_.Mode() == OpenMode::kReadOnly) return;
  const SystemResult synced = file_.SyncData();
  if (!synced.Failed()) return;
  Release();
  RaiseFailure({FileOperation::kSync, name_, synced.error}, where);
}

// The failure that releases a file is the one reported, so the close result does not count.
void BlockFile::Release() {
  CurrentRun().openFiles.Leave(this);
  buffer_ = nullptr;
  static_cast<void>(file_.Close());
}

}  // namespace fdbutil
