#include "support/fuzz/block_rewrite_check.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.h"
#include "conversion/block_file.h"
#include "conversion/block_preview.h"
#include "conversion/block_rewrite.h"
#include "conversion/conversion_pass.h"
#include "state/program_state.h"
#include "support/file_bytes.h"
#include "support/system_call_counts.h"
#include "support/temporary_directory.h"

namespace fdbutil::fuzz {
namespace {

constexpr std::string_view kDatabase = "allfiles.dat";
constexpr std::string_view kNote = "problem";
constexpr std::string_view kNoteContent = "found an e at end\r\n";

using Fault = std::optional<std::string>;

// A tmpfs keeps the many small writes quick.
std::filesystem::path ScratchParent() {
  return std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path();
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

// Whether a drive reference is cut by the boundary behind the whole block `number`: "E" or
// "e" as its last byte, ":" as the first byte of the next.
bool CutPairBehind(std::string_view file, std::size_t number) {
  const std::size_t boundary = number * kBlockLength;
  if (boundary >= file.size()) return false;
  const char letter = file[boundary - 1];
  return (letter == 'E' || letter == 'e') && file[boundary] == ':';
}

std::string Converted(std::string file) {
  const std::string original = file;
  for (std::size_t start = 0; start < file.size(); start += kBlockLength) {
    Block block = BlockOf(file, start / kBlockLength + 1);
    ConvertReference(block);
    const std::size_t length = std::min<std::size_t>(kBlockLength, file.size() - start);
    std::copy_n(block.begin(), length, file.begin() + static_cast<std::ptrdiff_t>(start));
    if (CutPairBehind(original, start / kBlockLength + 1)) file[start + kBlockLength - 1] = 'F';
  }
  return file;
}

// What a pass should make of the file, counted block by block from the reference.
struct ReferencePass {
  std::size_t reads = 0;
  int changes = 0;
  int cutPairs = 0;
  int noteWrites = 0;
};

ReferencePass PassOver(std::string_view file) {
  ReferencePass pass;
  for (std::size_t number = 1; (number - 1) * kBlockLength <= file.size(); ++number) {
    Block block = BlockOf(file, number);
    const bool endsInE = block.back() == 'E';
    const int matches = ConvertReference(block);
    pass.changes += matches;
    pass.cutPairs += CutPairBehind(file, number) ? 1 : 0;
    // The last byte is looked at before each search, the last one finding nothing.
    if (endsInE && matches > 0) pass.noteWrites += matches + 1;
    // A short block that is written back is followed by one more read, which finds the end.
    const bool shortBlock = number * kBlockLength > file.size();
    pass.reads += shortBlock && matches > 0 ? 2 : 1;
  }
  return pass;
}

// The letters' positions, 1-based, of the references that the plain reference converts.
std::vector<std::size_t> ReferencePositions(const Block& block) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i + 1 < block.size(); ++i) {
    if ((block[i] == 'E' || block[i] == 'e') && block[i + 1] == ':') positions.push_back(i + 1);
  }
  return positions;
}

// The finder on its own, in both its forms, block by block: it finds the references that the
// reference converts, in their order, and no others.
Fault CheckFinder(std::string_view file) {
  for (std::size_t number = 1; (number - 1) * kBlockLength < file.size(); ++number) {
    const Block block = BlockOf(file, number);
    const std::vector<std::size_t> expected = ReferencePositions(block);
    for (auto* find : {FindDriveReferences, FindDriveReferencesPortably}) {
      DriveReferences found;
      find(block, 'E', found);
      if (!std::equal(expected.begin(), expected.end(), found.at.begin(),
                      found.at.begin() + static_cast<std::ptrdiff_t>(found.count))) {
        return "block " + std::to_string(number) + ": the finder disagrees with the reference";
      }
    }
  }
  return std::nullopt;
}

// The pass's own block loop over the database, as a pass or as a preview, its bar drawn on a
// console whose output is thrown away.
template <class Database>
ProgramState PassLoop() {
  static const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
  TextConsole console(ConsoleStreams{nowhere, nowhere, false, false});
  ProgramState state;
  Database database;
  database.Open(kDatabase, state.block);
  ConvertBlocks(state, console, database, {});
  database.Close();
  return state;
}

// What the loop leaves in the state, against the reference, for a pass and a preview alike.
Fault CheckEndState(const ProgramState& state, std::string_view file) {
  const ReferencePass expected = PassOver(file);
  if (state.blockNumber != static_cast<float>(expected.reads + 1)) {
    return "blockNumber is not one more than the reads";
  }
  if (state.block != BlockOf(Converted(std::string(file)), expected.reads)) {
    return "the last read does not hold the end of the file";
  }
  if (state.changesNormal != static_cast<float>(expected.changes)) {
    return "changesNormal is not the number of matches";
  }
  if (state.changesAdjust != static_cast<float>(expected.cutPairs)) {
    return "changesAdjust is not the number of cut pairs";
  }
  if (state.matchPos != 0 || state.changedFlag != 0) return "matchPos or changedFlag left set";
  return std::nullopt;
}

// The pass, and its system calls against the reference.
Fault CheckPass(std::string_view file) {
  const int writesBefore = SystemCallCountsOf(kDatabase).writes;
  const int notesBefore = SystemCallCountsOf(kNote).writes;
  if (Fault fault = CheckEndState(PassLoop<BlockFile>(), file)) return fault;
  const ReferencePass expected = PassOver(file);
  if (SystemCallCountsOf(kDatabase).writes - writesBefore != expected.changes + expected.cutPairs) {
    return "not one write per match and per cut pair";
  }
  if (SystemCallCountsOf(kNote).writes - notesBefore != expected.noteWrites) return "wrong notes";
  return std::nullopt;
}

// The preview: the state of the pass itself, and not one write to the database or the note.
Fault CheckPreview(std::string_view file) {
  const int writesBefore = SystemCallCountsOf(kDatabase).writes;
  if (Fault fault = CheckEndState(PassLoop<BlockPreview>(), file)) return "preview: " + *fault;
  if (SystemCallCountsOf(kDatabase).writes != writesBefore) return "the preview wrote a block";
  if (std::filesystem::exists(kNote)) return "the preview wrote the note";
  if (ReadBytes(kDatabase) != file) return "the preview changed the database";
  return std::nullopt;
}

}  // namespace

std::string CheckBlockRewrite(std::span<const std::uint8_t> input) {
  const std::string file(input.begin(), input.end());
  const TemporaryDirectory scratch(ScratchParent());
  WriteBytes(kDatabase, file);
  if (Fault fault = CheckFinder(file)) return *fault;
  if (Fault fault = CheckPreview(file)) return *fault;
  if (Fault fault = CheckPass(file)) return *fault;
  if (ReadBytes(kDatabase) != Converted(file)) return "the file does not hold the converted blocks";
  const bool noted = std::filesystem::exists(kNote);
  if (noted != (PassOver(file).noteWrites > 0)) {
    return "a note where none is due, or none where one is";
  }
  if (noted && ReadBytes(kNote) != kNoteContent) return "the note does not hold its one line";
  return {};
}

}  // namespace fdbutil::fuzz
