#pragma once
// The run's registry of the files that it holds open, and the identity that tells one file
// from another whatever name reaches it.

#include <algorithm>
#include <cstdint>
#include <vector>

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

}  // namespace fdbutil
