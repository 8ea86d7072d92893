#pragma once
// The database file as a row of 1024-byte blocks, read and written in place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "failure/failure_code.h"
#include "failure/report.h"
#include "failure/run_state.h"
#include "os/error_mapping.h"
#include "os/system_file.h"
#include "state/program_state.h"

namespace fdbutil {

// The last block number whose byte position fits in 32 bits unsigned.
inline constexpr std::int32_t kLastBlockNumber = 4'194'304;

// The database file as a row of 1024-byte blocks, numbered from 1. The buffer handed to
// Open is the file's buffer itself: reading fills it, writing stores it. There is no cache:
// every ReadBlock, WriteBlock and WriteLastByte is one system read or write.
class BlockFile final : public OpenFile {
 public:
  BlockFile() = default;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  // A file still open is released, so that the list of open files never names it.
  ~BlockFile();

  // Opens the file of the lower-case `name`, under the name that the folder stores it by
  // (NameToOpen), for reading and writing, or else for writing only, or else for reading
  // only; a missing file is created empty first. A symbolic link in its place is followed
  // unless the folder is shared and the link another user's (LinkRule::kFollowTrusted):
  // "Path/File access error" then. The whole file is then locked against other programs
  // until Close: "Permission denied" when one of them holds a lock on it.
  void Open(std::string_view name, Block& buffer, CodeLocation where = CodeLocation::Here());
  // The file's current size in bytes, as the system reports it.
  std::int64_t Length(CodeLocation where = CodeLocation::Here());
  // True after a read that delivered less than a whole block; false after Open and after
  // every write. It never looks at the length.
  bool AtEnd() const { return atEnd_; }
  // Fills the buffer from block `number`; what the file does not hold reads as zero bytes.
  void ReadBlock(std::int32_t number, CodeLocation where = CodeLocation::Here());
  // Stores the buffer as block `number`. The short last block of the file is stored as
  // just the bytes it holds in the file, so that the file keeps its length.
  void WriteBlock(std::int32_t number, CodeLocation where = CodeLocation::Here());
  // Stores `byte` as the last byte of the whole block `number`, in one write of that byte
  // alone. The buffer, which may hold another block by then, is not used, and the end flag
  // stays as it is: this is no write-back of the block in hand.
  void WriteLastByte(std::int32_t number, std::uint8_t byte,
                     CodeLocation where = CodeLocation::Here());
  // Stores what was written on the disk, then closes the file.
  void Close(CodeLocation where = CodeLocation::Here());
  void ReleaseAtEnd() override { Release(); }
  FileIdentity Identity() const override { return file_.Identity(); }
  // The name that the file was opened under, as the folder stores it.
  std::string_view Name() const { return name_; }
  // The open file itself, for reading it whole.
  const SystemFile& File() const { return file_; }

 private:
  struct LastRead {
    std::int32_t number = 0;
    std::size_t length = 0;
  };

  void OpenFirstAllowedMode(CodeLocation where);
  int TryMode(OpenMode mode, CodeLocation where);
  std::int64_t BlockOffset(std::int32_t number, CodeLocation where) const;
  void LockAgainstOthers(CodeLocation where);
  void StoreOnDisk(CodeLocation where);
  std::size_t BytesToStore(std::int32_t number) const;
  void Store(std::span<const std::uint8_t> bytes, std::int64_t offset, CodeLocation where);
  int HandleError(int error) const;
  [[noreturn]] void FailWrite(FailureCode code, int error, CodeLocation where);
  void Release();

  std::string name_;  // as the folder stores it
  SystemFile file_;
  Block* buffer_ = nullptr;
  bool atEnd_ = false;
  ReadOnlyCause readOnlyCause_ = ReadOnlyCause::kNone;
  // Why the handle may only write or only read, 0 when it may do both.
  int refusal_ = 0;
  LastRead lastRead_;
};

}  // namespace fdbutil
