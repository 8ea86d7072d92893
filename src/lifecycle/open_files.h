#pragma once

#include <vector>

namespace fdbutil {

// A file that the program holds open; the end of the program closes it as its own Close would.
class OpenFile {
 public:
  virtual void CloseAtEnd() = 0;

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
  // Closes the most recently opened file still listed; that file leaves the list itself.
  void CloseNewest() { files_.back()->CloseAtEnd(); }

 private:
  std::vector<OpenFile*> files_;
};

}  // namespace fdbutil
