#pragma once
// The pass of the floors (floor.cpp on Linux, windows/floor.cpp on Windows) over the blocks of
// the database, the same on every system. The system's calls come from `Files`, which has
//   std::size_t ReadAt(FloorBlock& block, std::int64_t offset): one read of a whole block,
//     the bytes read, fewer at the end of the file;
//   void WriteAt(const void* bytes, std::size_t length, std::int64_t offset): one write;
//   void Note(): the note file rewritten.
// Each of them ends the floor when its call fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fdbutil {

inline constexpr std::size_t kBlockLength = 1024;
inline constexpr char kNoteLine[] = "found an e at end\r\n";

using FloorBlock = std::array<unsigned char, kBlockLength>;

struct Counts {
  long reads = 0;
  long writes = 0;
  long notes = 0;
};

// The 0-based index of the "E" or "e" of the first drive reference at `from` or later, or
// the block length when there is none. Looking for the colon first is what makes the
// search quick: in most data a colon is far rarer than any one letter.
inline std::size_t NextMatch(const FloorBlock& block, std::size_t from) {
  for (std::size_t colon = from + 1; colon < kBlockLength; ++colon) {
    const void* found = std::memchr(&block[colon], ':', kBlockLength - colon);
    if (found == nullptr) break;
    colon = static_cast<const unsigned char*>(found) - block.data();
    if (block[colon - 1] == 'E' || block[colon - 1] == 'e') return colon - 1;
  }
  return kBlockLength;
}

// Rewrites the block's drive references left to right, one write each, with a note before
// each and one after them all when the block ends in "E"; returns whether anything was
// written. The last byte never changes, so it is tested once.
template <typename Files>
bool FixBlock(Files& files, FloorBlock& block, std::size_t length, std::int64_t offset,
              Counts& counts) {
  std::size_t match = NextMatch(block, 0);
  if (match == kBlockLength) return false;
  const bool endsInE = block.back() == 'E';
  const auto note = [&] {
    files.Note();
    ++counts.notes;
  };
  for (; match < kBlockLength; match = NextMatch(block, match + 2)) {
    if (endsInE) note();
    block[match] = 'F';
    files.WriteAt(block.data(), length, offset);
    ++counts.writes;
  }
  if (endsInE) note();
  return true;
}

// One read of each block until a short read; the letter of a pair that a block boundary cuts
// becomes F in a write of its own, once the next block is read and before that block is fixed.
template <typename Files>
Counts Pass(Files& files) {
  Counts counts;
  FloorBlock block{};
  bool atEnd = false;
  bool letterBefore = false;  // the block before was whole and ends in "E" or "e"
  for (std::int64_t offset = 0; !atEnd; offset += kBlockLength) {
    const std::size_t length = files.ReadAt(block, offset);
    ++counts.reads;
    std::memset(block.data() + length, 0, kBlockLength - length);
    atEnd = length < kBlockLength;
    if (letterBefore && block.front() == ':') {
      files.WriteAt("F", 1, offset - 1);
      ++counts.writes;
    }
    if (FixBlock(files, block, length, offset, counts)) atEnd = false;
    letterBefore = length == kBlockLength && (block.back() == 'E' || block.back() == 'e');
  }
  return counts;
}

}  // namespace fdbutil
