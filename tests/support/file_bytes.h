#pragma once

// Whole files as byte strings, and the byte strings that the file tests build their files from.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fdbutil {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that run through every value 0 to 255 and hold no drive reference ("E:" or "e:"),
// so that a test sees every byte that must pass through unchanged.
inline std::string EveryByteValue(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// The bytes with `text` put in place from the 1-based position `position` on.
inline std::string Placed(std::string bytes, std::size_t position, std::string_view text) {
  bytes.replace(position - 1, text.size(), text);
  return bytes;
}

}  // namespace fdbutil
