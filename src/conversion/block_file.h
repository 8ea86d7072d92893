#pragma once
// The database file as a row of 1024-byte blocks, read and written in place.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "failure/failure_code.h"
#include "failure/report.h"
#include "os/error_mapping.h"
#include "os/system_file.h"
#include "run/open_files.h"
#include "state/program_state.h"

namespace fdbutil {

class FoundName;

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
  // (FoundName), for reading and writing, or else for writing only, or else for reading
  // only; a missing file is created empty first. A symbolic link in its place is followed
  // unless the folder is shared and the link another user's (LinkRule::kFollowTrusted):
  // "Path/File access error" then. The whole file is then locked against other programs
  // until Close: "Permission denied" when one of them holds a lock on it.
  void Open(std::string_view name, Block& buffer, CodeLocation where = CodeLocation::Here());
  // Opens the file of the lower-case `name` as Open finds it and follows a link in its place,
  // but for reading only and without ever creating it: false, with nothing open, when the
  // folder holds no such name. The lock is one for reading, which other readers may hold as
  // well, and Close stores nothing.
  [[nodiscard]] bool OpenToRead(std::string_view name, Block& buffer,
                                CodeLocation where = CodeLocation::Here());
  // The file's current size in bytes, as the system reports it.
  std::int64_t Length(CodeLocation where = CodeLocation::Here());
  // True after a read that delivered less than a whole block; false after Open and after
  // every write. It never looks at the length.
  bool AtEnd() const { return atEnd_; }
  // Fills the buffer from block `number`; what the file does not hold reads as zero bytes.
  // Inline below, with WriteBlock: the pass's loop calls them (conversion_pass.cpp).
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
  // Whether the handle may read: not when the file may only be written.
  bool MayRead() const { return refusal_ == 0 || readOnlyCause_ != ReadOnlyCause::kNone; }

 private:
  struct LastRead {
    std::int32_t number = 0;
    std::size_t length = 0;
  };

  void TakeOver(std::string_view name, Block& buffer, CodeLocation where);
  void OpenFirstAllowedMode(FoundName& found);
  int TryMode(FoundName& found, OpenMode mode);
  std::int64_t BlockOffset(std::int32_t number, CodeLocation where) const;
  [[noreturn]] void FailBlockNumber(CodeLocation where) const;
  void LockAgainstOthers(CodeLocation where);
  void StoreOnDisk(CodeLocation where);
  std::size_t BytesToStore(std::int32_t number) const;
  void Store(std::span<const std::uint8_t> bytes, std::int64_t offset, CodeLocation where);
  int HandleError(int error) const;
  [[noreturn]] void FailRead(int error, CodeLocation where) const;
  [[noreturn]] void FailStore(SystemResult written, std::int64_t offset, CodeLocation where);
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

// A block that begins at 4 GiB or beyond has no position in 32 bits.
inline std::int64_t BlockFile::BlockOffset(std::int32_t number, CodeLocation where) const {
  if (number <= 0 || number > kLastBlockNumber) FailBlockNumber(where);
  return static_cast<std::int64_t>(number - 1) * kBlockLength;
}

inline void BlockFile::ReadBlock(std::int32_t number, CodeLocation where) {
  const std::int64_t offset = BlockOffset(number, where);
  const SystemResult read = file_.ReadAt(*buffer_, offset);
  if (read.Failed()) FailRead(read.error, where);
  const auto delivered = static_cast<std::size_t>(read.value);
  std::fill(buffer_->begin() + delivered, buffer_->end(), 0);
  atEnd_ = delivered < buffer_->size();
  lastRead_ = {number, delivered};
}

inline void BlockFile::WriteBlock(std::int32_t number, CodeLocation where) {
  const std::int64_t offset = BlockOffset(number, where);
  atEnd_ = false;
  Store({buffer_->data(), BytesToStore(number)}, offset, where);
}

// As many bytes as the last read of this block found in the file. The zero bytes behind a
// short last block were never in the file; storing them would add them to the database.
inline std::size_t BlockFile::BytesToStore(std::int32_t number) const {
  const bool foundInFile = lastRead_.number == number && lastRead_.length > 0;
  return foundInFile ? lastRead_.length : buffer_->size();
}

// One system write at `offset`.
inline void BlockFile::Store(std::span<const std::uint8_t> bytes, std::int64_t offset,
                             CodeLocation where) {
  const SystemResult written = file_.WriteAt(bytes, offset);
  if (written.Failed() || static_cast<std::size_t>(written.value) < bytes.size()) {
    FailStore(written, offset, where);
  }
}

}  // namespace fdbutil
