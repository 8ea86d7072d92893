#pragma once
// The database as a preview of a pass sees it: read as the pass reads it, and never written.

#include <cstdint>
#include <string_view>

#include "conversion/block_file.h"
#include "failure/report.h"
#include "state/program_state.h"

namespace fdbutil {

// The database as a preview of a pass reads it, with every write that the pass would make
// acted out and none made. The pass changes the block in its buffer before each write-back,
// so the buffer holds what the write would store; the write only takes the end flag back, as
// a real one does, so that the read which follows a write-back is made too and every counter
// comes out as the pass's own. A cut pair's letter lies in a block that the pass never reads
// again. The database is opened for reading only (BlockFile::OpenToRead) and never created:
// a missing one reads as an empty one.
class BlockPreview {
 public:
  // Opens the database of the lower-case `name` for reading, when the folder holds it.
  void Open(std::string_view name, Block& buffer, CodeLocation where = CodeLocation::Here());
  // The database's size in bytes, 0 for a missing one.
  std::int64_t Length(CodeLocation where = CodeLocation::Here());
  bool AtEnd() const { return atEnd_; }
  // Fills the buffer from block `number` as BlockFile::ReadBlock does; a missing database
  // reads as zero bytes.
  void ReadBlock(std::int32_t number, CodeLocation where = CodeLocation::Here());
  // The write-back of the buffer as block `number`, which the buffer holds already.
  void WriteBlock(std::int32_t /*number*/) { atEnd_ = false; }
  // The write of a cut pair's letter, which changes nothing that the pass reads again.
  void WriteLastByte(std::int32_t /*number*/, std::uint8_t /*byte*/) {}
  void Close(CodeLocation where = CodeLocation::Here());

 private:
  BlockFile file_;
  Block* buffer_ = nullptr;
  bool found_ = false;
  bool atEnd_ = false;
};

}  // namespace fdbutil
