#include "support/fuzz/block_rewrite_check.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "conversion/block_file.h"
#include "conversion/block_rewrite.h"
#include "os/posix_file.h"
#include "state/program_state.h"

namespace fdbutil::fuzz {
namespace {

constexpr std::string_view kDatabase = "allfiles.dat";
constexpr std::string_view kNote = "problem";
constexpr std::string_view kNoteContent = "found an e at end\r\n";

using Fault = std::optional<std::string>;

std::filesystem::path MakeScratchDirectory() {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "fdbutil-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

const std::filesystem::path& ScratchDirectory();

void RemoveScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDirectory(), ignored);
}

// Made once per process and removed at its end: a tmpfs keeps the many small writes quick.
const std::filesystem::path& ScratchDirectory() {
  static const std::filesystem::path directory = MakeScratchDirectory();
  // Registered once the path exists, so that the removal runs before the path is destroyed.
  static const bool removedAtExit = std::atexit(RemoveScratchDirectory) == 0;
  static_cast<void>(removedAtExit);
  return directory;
}

// The files are named relative to the current directory, so the check runs in the scratch
// directory and gives the caller's back afterwards.
class InScratchDirectory {
 public:
  InScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(ScratchDirectory());
  }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;
  ~InScratchDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

std::string ReadFile(std::string_view name) {
  std::ifstream in{std::string(name), std::ios::binary};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(std::string_view name, std::string_view bytes) {
  std::ofstream{std::string(name), std::ios::binary | std::ios::trunc}.write(bytes.data(),
                                                                             bytes.size());
}

// Block `number` as a read finds it: the file's bytes, zero bytes after the end.
Block BlockOf(std::string_view file, std::size_t number) {
  Block block{};
  const std::size_t start = (number - 1) * block.size();
  if (start < file.size()) {
    const std::string_view bytes = file.substr(start, block.size());
    std::copy(bytes.begin(), bytes.end(), block.begin());
  }
  return block;
}

// The plain reference: every "E:" or "e:" wholly inside the block becomes "F:". Returns how
// many there were.
int ConvertReference(Block& block) {
  int matches = 0;
  for (std::size_t i = 0; i + 1 < block.size(); ++i) {
    if ((block[i] == 'E' || block[i] == 'e') && block[i + 1] == ':') {
      block[i] = 'F';
      ++matches;
    }
  }
  return matches;
}

std::string Converted(std::string file) {
  for (std::size_t start = 0; start < file.size(); start += kBlockLength) {
    Block block = BlockOf(file, start / kBlockLength + 1);
    ConvertReference(block);
    const std::size_t length = std::min<std::size_t>(kBlockLength, file.size() - start);
    std::copy_n(block.begin(), length, file.begin() + static_cast<std::ptrdiff_t>(start));
  }
  return file;
}

std::string InBlock(std::size_t number, std::string_view what) {
  return "block " + std::to_string(number) + ": " + std::string(what);
}

// One block as the pass treats it: the entry test, then FixBlock when it finds a match.
Fault CheckBlock(ProgramState& state, BlockFile& database, std::string_view file,
                 std::size_t number) {
  Block expected = BlockOf(file, number);
  if (state.block != expected) return InBlock(number, "the read does not match the file");
  const int matches = ConvertReference(expected);
  if (HasDriveReference(state.block) != (matches > 0)) {
    return InBlock(number, "the entry test disagrees with the reference");
  }
  if (matches == 0) return std::nullopt;
  const bool endsInE = state.block.back() == 'E';
  const int writesBefore = IoCountsFor(kDatabase).writes;
  const int notesBefore = IoCountsFor(kNote).writes;
  const float changesBefore = state.changesNormal;
  FixBlock(state, database);
  if (state.block != expected) return InBlock(number, "converted unlike the reference");
  if (IoCountsFor(kDatabase).writes - writesBefore != matches) {
    return InBlock(number, "not one write per match");
  }
  if (state.changesNormal - changesBefore != static_cast<float>(matches)) {
    return InBlock(number, "changesNormal did not grow by the number of matches");
  }
  // The last byte is looked at before each search, the last one finding nothing.
  const int notes = endsInE ? matches + 1 : 0;
  if (IoCountsFor(kNote).writes - notesBefore != notes) return InBlock(number, "wrong notes");
  if (state.matchPos != 0 || state.changedFlag != 0) {
    return InBlock(number, "matchPos or changedFlag left set");
  }
  return std::nullopt;
}

// The pass's loop: read until a short read finds the end; a block written back since is
// read once more.
Fault ConvertDatabase(std::string_view file) {
  ProgramState state;
  BlockFile database;
  database.Open(kDatabase, state.block);
  for (std::size_t number = 1; !database.AtEnd(); ++number) {
    state.blockNumber = static_cast<float>(number);
    database.ReadBlock(static_cast<std::int32_t>(number));
    if (Fault fault = CheckBlock(state, database, file, number)) return fault;
  }
  database.Close();
  return std::nullopt;
}

bool AnyNoteDue(std::string_view file) {
  for (std::size_t number = 1; (number - 1) * kBlockLength < file.size(); ++number) {
    Block block = BlockOf(file, number);
    if (block.back() == 'E' && ConvertReference(block) > 0) return true;
  }
  return false;
}

}  // namespace

std::string CheckBlockRewrite(std::span<const std::uint8_t> input) {
  const std::string file(input.begin(), input.end());
  const InScratchDirectory scratch;
  WriteFile(kDatabase, file);
  std::filesystem::remove(kNote);
  if (Fault fault = ConvertDatabase(file)) return *fault;
  if (ReadFile(kDatabase) != Converted(file)) return "the file does not hold the converted blocks";
  const bool noted = std::filesystem::exists(kNote);
  if (noted != AnyNoteDue(file)) return "a note where none is due, or none where one is";
  if (noted && ReadFile(kNote) != kNoteContent) return "the note does not hold its one line";
  return {};
}

}  // namespace fdbutil::fuzz
