#pragma once

// A scratch directory for a test that works on files in the current directory.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fdbutil {

// A new empty directory in `parent` that is the current directory while the object lives;
// afterwards the current directory is the one before and the directory is gone with all it
// holds.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(
      const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : previous_(std::filesystem::current_path()) {
    std::string pattern = (parent / "fdbutil-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = std::filesystem::canonical(pattern);
    std::filesystem::current_path(path_);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace fdbutil
