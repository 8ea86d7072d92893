#pragma once

// A scratch directory for a test that works on files in the current directory.

#if !defined(_WIN32)
#include <stdlib.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <random>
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
    path_ = std::filesystem::canonical(MadeIn(parent));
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
  static std::filesystem::path MadeIn(const std::filesystem::path& parent) {
#if defined(_WIN32)
    // Windows has no mkdtemp: a new name is tried until one is free.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path path = parent / ("fdbutil-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(path, error)) return path;
    }
    std::abort();
#else
    std::string pattern = (parent / "fdbutil-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
#endif
  }

  std::filesystem::path previous_;
  std::filesystem::path path_;
};

}  // namespace fdbutil
