#pragma once
// The state of the run that its end needs: the failure being reported, the file it concerns,
// the open files, the file being opened and a database found missing.

#include <cstdlib>
#include <optional>
#include <string_view>

#include "failure/failure_code.h"
#include "failure/report.h"
#include "run/open_files.h"

namespace fdbutil {

// The file fault of the failure being reported, copied into storage of its own: keeping it
// needs no memory, so that a failure to allocate can keep one too. A name or a reason longer
// than any the program gives is cut.
class KeptFileFault {
 public:
  void Keep(const FileFault& fault) {
    *this = {};
    file_.Append(fault.file);
    error_ = fault.error;
    reason_.Append(fault.reason);
    kept_ = true;
  }
  // Nothing kept: the failure concerns no file, or none has been reported.
  bool Empty() const { return !kept_; }
  std::string_view File() const { return file_.View(); }
  int Error() const { return error_; }
  std::string_view Reason() const { return reason_.View(); }

 private:
  FixedText<256> file_;  // a name in a folder has at most 255 bytes
  int error_ = 0;
  FixedText<320> reason_;
  bool kept_ = false;
};

// The file being opened, by its name, and where in the program it is opened.
struct FileOpening {
  std::string_view file;
  CodeLocation where;
};

// Marks the allocations made for a file that is opened (its place in the list of open files),
// for as long as it lives: a failure among them is "Out of memory" at `where`, where any other
// allocation failure is "Out of string space". The name must outlive it.
class FileOpeningScope {
 public:
  FileOpeningScope(std::string_view file, CodeLocation where);
  FileOpeningScope(const FileOpeningScope&) = delete;
  FileOpeningScope& operator=(const FileOpeningScope&) = delete;
  ~FileOpeningScope();

  // The innermost file being opened at the moment; nothing outside an open.
  static std::optional<FileOpening> Innermost();

 private:
  std::optional<FileOpening> outer_;
};

// The state of the run itself, from the start to the end of the process. The terminal's
// settings belong to the terminal session (os/terminal_session.h), and whether the standard
// streams are the terminal to the console (TextConsole::streams).
struct RunState {
  // The failure being reported; nothing while none has been. Set by Raise, read by the end
  // of the run for its prompt and its exit status.
  std::optional<FailureCode> failureCode;
  // The file that the failure being reported concerns, and why; empty for a failure of no
  // file, such as an overflow. Set by Raise, written by the end of the run.
  KeptFileFault fileFault;
  // The files open at the moment; each enters at its Open and leaves at its Close, and the
  // end of the run releases what is left.
  OpenFiles openFiles;
  // The database that a pass found missing, by its name, empty while none was, and whether
  // the pass created it empty: a preview creates nothing. The end of the run says so on
  // standard error.
  FixedText<256> missingDatabase;
  bool createdMissingDatabase = false;

  void NoteMissingDatabase(std::string_view name, bool created) {
    missingDatabase = {};
    missingDatabase.Append(name);
    createdMissingDatabase = created;
  }

  // Lists a file that has just been opened, under the name and at the place of its open: the
  // room for its place in the list is the open's (FileOpeningScope).
  void ListOpened(OpenFile* file, std::string_view name, CodeLocation where);

  // The exit status of the process: the failure's code, 0 when none was reported.
  int ExitStatus() const { return failureCode ? static_cast<int>(*failureCode) : EXIT_SUCCESS; }
};

// The state of the run of this process.
RunState& CurrentRun();

}  // namespace fdbutil
