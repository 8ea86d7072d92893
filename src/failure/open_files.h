#pragma once
// The files that the program holds open, which the end of the program closes.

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

// A file that the program holds open; the end of the program closes it as its own Close would.
class OpenFile {
 public:
  virtual void CloseAtEnd() = 0;
  virtual FileIdentity Identity() const = 0;

 protected:
  ~OpenFile() = default;
};

// The files open at the moment. A file enters when its Open succeeds and leaves when it is
// closed or released, so that a failure's end never closes one twice.
class OpenFiles {
 public:
  void Enter(OpenFile* file) { files_.push_back(file); }
  void Leave(OpenFile* file) { std::erase(files_, file); }
  bool Empty() const { return files_.empty(); }
  // Whether one of the files open is this one, under any name.
  bool Holds(const FileIdentity& identity) const {
    return std::ranges::any_of(files_,
                               [&](const OpenFile* file) { return file->Identity() == identity; });
  }
  // Closes every file still listed, newest first, each as its own Close would; each file
  // leaves the list itself.
  void CloseAll() {
    while (!files_.empty()) files_.back()->CloseAtEnd();
  }

 private:
  std::vector<OpenFile*> files_;
};

}  // namespace fdbutil
