#pragma once
// The state of the run that its end needs (the failure being reported, the file it concerns,
// the open files, the file being opened, a database found missing) and the one end of the run.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "failure/failure_code.h"
#include "failure/report.h"

namespace fdbutil {

// Which file a handle reaches, whatever name or link it was opened by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// A file that the program holds open; the end of the program releases it.
class OpenFile {
 public:
  // Gives the file up without storing anything and without a failure of its own: the end
  // comes after a failure that was reported, or on a signal, and reports nothing more. The
  // file leaves the list.
  virtual void ReleaseAtEnd() = 0;
  virtual FileIdentity Identity() const = 0;

 protected:
  ~OpenFile() = default;
};

// The files open at the moment. A file enters when its Open succeeds and leaves when it is
// closed or released, so that a failure's end never releases one twice.
class OpenFiles {
 public:
  void Enter(OpenFile* file) { files_.push_back(file); }
  void Leave(OpenFile* file) { std::erase(files_, file); }
  // Whether one of the files open is this one, under any name.
  bool Holds(const FileIdentity& identity) const {
    return std::ranges::any_of(files_,
                               [&](const OpenFile* file) { return file->Identity() == identity; });
  }
  // Releases every file still listed, newest first; each file leaves the list itself. After
  // a normal end none is listed: the pass and the note close their files themselves.
  void ReleaseAll() {
    while (!files_.empty()) files_.back()->ReleaseAtEnd();
  }

 private:
  std::vector<OpenFile*> files_;
};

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

// Marks the allocations made while a file is opened (its place in the list of open files and
// the like), for as long as it lives: a failure among them is "Out of memory" at `where`,
// where any other allocation failure is "Out of string space". The name must outlive it.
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

  // The exit status of the process: the failure's code, 0 when none was reported.
  int ExitStatus() const { return failureCode ? static_cast<int>(*failureCode) : EXIT_SUCCESS; }
};

// The state of the run of this process.
RunState& CurrentRun();

// Why the run ends: normally (key 2, the end of the input), after a failure's report, or on
// a termination signal.
struct RunEnding {
  enum class Cause { kNormal, kFailure, kSignal };
  Cause cause = Cause::kNormal;
  std::string_view reportLine;  // for kFailure: the report, CR LF before and after
  int signal = 0;               // for kSignal: the signal the process ends by
};

// What the end of the run must do, which only the top of the program knows (its screen, its
// terminal); it never returns. Raise, a termination signal's safe point and the main menu
// reach it through EndRun without knowing what it does.
using RunEnd = void (*)(const RunEnding& ending);
// Start-up installs the end once its console is up. Until then, and in the unit tests, the
// end writes the report straight to standard output, releases the open files, and ends the
// process with the failure's code or by the signal.
void InstallRunEnd(RunEnd end);
[[noreturn]] void EndRun(const RunEnding& ending);

}  // namespace fdbutil
