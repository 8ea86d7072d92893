#pragma once
// The note file: an output-only text file, rewritten from its start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "failure/failure_code.h"
#include "failure/report.h"
#include "os/system_file.h"
#include "run/open_files.h"

namespace fdbutil {

// The name of the note file that NoteProblem writes, in the lower case that it is created in.
inline constexpr std::string_view kNoteName = "problem";

// An output-only text file that is rewritten from its start. Lines end in CR LF and go out
// through a 512-byte buffer over the old bytes from offset 0; at Close the file is cut to
// what was stored when it held more. It is never empty in between, and no file system takes
// it for a file being replaced, which it would flush at close.
class NoteFile final : public OpenFile {
 public:
  NoteFile() = default;
  NoteFile(const NoteFile&) = delete;
  NoteFile& operator=(const NoteFile&) = delete;
  // A file still open is released, so that the list of open files never names it.
  ~NoteFile();

  // Opens the file of the lower-case `name`, under the name that the folder stores it by
  // (FoundName), for writing only, creating it empty when missing; no fall-back. A note
  // that is a symbolic link, or a file with a further name, is refused: writing it would
  // destroy the file behind the link or the other name.
  void Open(std::string_view name, CodeLocation where = CodeLocation::Here());
  void WriteLine(std::string_view text, CodeLocation where = CodeLocation::Here());
  // Stores what is buffered, even nothing, and closes the file.
  void Close(CodeLocation where = CodeLocation::Here());
  void ReleaseAtEnd() override { Release(); }
  FileIdentity Identity() const override { return file_.Identity(); }

 private:
  void Put(std::uint8_t byte, CodeLocation where);
  void Store(CodeLocation where);
  void CutToStoredLength(CodeLocation where);
  [[noreturn]] void ReleaseAndRaise(FailureCode code, int error, CodeLocation where);
  void Release();

  // The name that the file is opened under, as the folder stores it. Within a pass it is the
  // name that the pass found when it started (PassNames), for every note of the pass: a note
  // that was missing then is created under the name given and found there by the next one,
  // one that is gone by a note's open is found anew, and one that several spellings leave
  // unclear fails at the note's open, before anything of it is written.
  std::string name_;
  SystemFile file_;
  std::array<std::uint8_t, 512> buffer_{};
  std::size_t waiting_ = 0;
  std::int64_t stored_ = 0;  // bytes stored since Open
};

}  // namespace fdbutil
