#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fdbutil {

// A new empty directory that is the current directory while the object lives; afterwards
// the current directory is the one before and the directory is gone with all it holds.
class TemporaryDirectory {
 public:
  TemporaryDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fdbutil-XXXXXX").string();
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

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Bytes that run through every value 0 to 255 and hold no drive reference ("E:" or "e:"),
// so that a test sees every byte that must pass through unchanged.
inline std::string EveryByteValue(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// The failure report goes to standard output; a death test's child sends it to standard
// error, where the death test looks for it.
inline void ReportOnStandardError() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// The bytes with `text` put in place from the 1-based position `position` on.
inline std::string Placed(std::string bytes, std::size_t position, std::string_view text) {
  bytes.replace(position - 1, text.size(), text);
  return bytes;
}

}  // namespace fdbutil
