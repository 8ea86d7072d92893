#include "conversion/note_file.h"

#include <span>

#include "conversion/found_name.h"
#include "conversion/open_refusals.h"
#include "os/error_mapping.h"
#include "run/run_end.h"
#include "run/run_state.h"

namespace fdbutil {

NoteFile::~NoteFile() {
  if (file_.IsOpen()) Release();
}

// The name is found, the file opened and checked, and listed as open.
void NoteFile::Open(std::string_view name, CodeLocation where) {
  FoundName found(name, FileOperation::kCreateNote, where);
  const SystemResult opened = found.Open(file_, {OpenMode::kWriteOnly, LinkRule::kFollowNone});
  name_ = found.Stored();
  if (opened.Failed()) found.Fail(FileOperation::kOpenNote, opened.error);
  // Before the lock probe: the database's own lock would otherwise answer for a link to it.
  RefuseWhenAlreadyOpen(file_, name_, where);
  RefuseWhenNamedTwice(file_, name_, where);
  RefuseWhenLockedByOthers(file_, name_, where);
  waiting_ = 0;
  stored_ = 0;
  CurrentRun().ListOpened(this, name, where);
}

void NoteFile::WriteLine(std::string_view text, CodeLocation where) {
  for (const char c : text) Put(static_cast<std::uint8_t>(c), where);
  Put('\r', where);
  Put('\n', where);
}

void NoteFile::Put(std::uint8_t byte, CodeLocation where) {
  if (waiting_ == buffer_.size()) Store(where);
  buffer_[waiting_++] = byte;
}

void NoteFile::Store(CodeLocation where) {
  if (waiting_ == 0) return;
  const std::span<const std::uint8_t> bytes(buffer_.data(), waiting_);
  waiting_ = 0;
  const SystemResult written = file_.Write(bytes);
  if (written.Failed()) {
    ReleaseAndRaise(FailureCodeFor(FileOperation::kWrite, written.error), written.error, where);
  }
  if (static_cast<std::size_t>(written.value) < bytes.size()) {
    ReleaseAndRaise(FailureCode::kDiskFull, ShortWriteError(stored_ + written.value), where);
  }
  stored_ += written.value;
}

// Only a regular file has a length to cut: what goes to a device is gone, and the system
// would refuse the call for one.
void NoteFile::CutToStoredLength(CodeLocation where) {
  if (file_.Kind() != FileKind::kRegular || file_.LengthAtOpen() <= stored_) return;
  const SystemResult cut = file_.TruncateTo(stored_);
  if (cut.Failed()) {
    ReleaseAndRaise(FailureCodeFor(FileOperation::kTruncate, cut.error), cut.error, where);
  }
}

void NoteFile::Close(CodeLocation where) {
  Store(where);
  CutToStoredLength(where);
  CurrentRun().openFiles.Leave(this);
  const SystemResult closed = file_.Close();
  if (closed.Failed()) RaiseFailure({FileOperation::kClose, name_, closed.error}, where);
}

// A file whose storing failed is given up before the report, so that the end of the program
// does not try to store it again.
void NoteFile::ReleaseAndRaise(FailureCode code, int error, CodeLocation where) {
  Release();
  Raise(code, {name_, error, {}}, where);
}

// The failure that releases a file is the one reported, so the close result does not count.
void NoteFile::Release() {
  CurrentRun().openFiles.Leave(this);
  static_cast<void>(file_.Close());
}

}  // namespace fdbutil
