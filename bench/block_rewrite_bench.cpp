// The block search and the block rewrite, one block of each workload kind. The search finds
// the references of every block of a pass; the rewrite writes each change back through a
// BlockFile to a real file on a tmpfs, since every change is a system write.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "conversion/block_file.h"
#include "conversion/block_rewrite.h"
#include "state/program_state.h"
#include "support/system_call_counts.h"

namespace fdbutil {
namespace {

// Random bytes with no drive reference: what nearly every block of a random file is.
Block SparseBlock() {
  std::mt19937 random(19900101);
  Block block;
  for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
  for (std::size_t i = 1; i < block.size(); ++i) {
    if (block[i] == ':' && (block[i - 1] == 'E' || block[i - 1] == 'e')) block[i] = ';';
  }
  return block;
}

// The same with one drive reference in the middle: a block of a random file that is fixed.
Block SparseBlockWithOneMatch() {
  Block block = SparseBlock();
  block[511] = 'E';
  block[512] = ':';
  return block;
}

Block FromRecords(std::string_view records) {
  Block block;
  std::memcpy(block.data(), records.data(), block.size());
  return block;
}

std::string Record(std::string_view path, std::string_view rest, std::string_view ending) {
  std::string record(path);
  record.resize(56, ' ');
  record += rest;
  record.resize(126, ' ');
  return record += ending;
}

// Eight catalogue records as the dense workload has them: 11 drive references.
std::string DenseRecords(std::string_view lastEnding) {
  return Record("E:\\PCTOOLS\\NORTON\\INVOICE69.ZIP", "    859078 1987-02-09 NOTE: moved", "\r\n") +
         Record("E:\\ARCHIVE\\GAMES\\INVOICE7.WK1", "   9943851 1985-10-21", "\r\n") +
         Record("E:\\DOCS\\BACKUP\\SCORE79.COM", "   5760067 1989-06-25", "\r\n") +
         Record("E:\\SOURCE\\PCTOOLS\\CHART38.BAS",
                "   5540373 1984-11-17 Backup of e:\\WORK, NOTE: incomplete", "\r\n") +
         Record("E:\\PCTOOLS\\DOCS\\LETTER52.TXT", "    216875 1986-01-05 Old version", "\r\n") +
         Record("C:\\DOCS\\DOCS\\NOTES85.ZIP", "    709027 1989-10-11 see e:\\BACKUP", "\r\n") +
         Record("e:\\DBASE\\MUSIC\\PHOTO17.BAS", "   2011695 1989-11-13", "\r\n") +
         Record("E:\\WORK\\PCTOOLS\\LEDGER10.DAT", "   3166657 1985-01-27 Tax year", lastEnding);
}

Block DenseBlock() {
  return FromRecords(DenseRecords("\r\n"));
}

// A dense block whose last record ends in "E": every iteration rewrites the note file.
Block DenseBlockEndingInE() {
  return FromRecords(DenseRecords(" E"));
}

Block WorstBlock() {
  Block block;
  for (std::size_t i = 0; i < block.size(); i += 2) {
    block[i] = 'E';
    block[i + 1] = ':';
  }
  return block;
}

void Search(benchmark::State& state, Block (*make)(), char letter) {
  const Block block = make();
  DriveReferences found;
  for (auto _ : state) {
    FindDriveReferences(block, letter, found);
    benchmark::DoNotOptimize(found.count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}

// A scratch folder on a tmpfs, made the current directory for the note file, with a
// database of one block.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const Block& block) {
    std::string folder = "/dev/shm/fdbutil-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
    if (::chdir(folder_.c_str()) != 0) std::abort();
    const int file = ::open("allfiles.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::write(file, block.data(), block.size()) != kBlockLength) std::abort();
    ::close(file);
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;
  ~ScratchDatabase() {
    std::remove("allfiles.dat");
    std::remove("problem");
    if (::chdir("/") == 0) ::rmdir(folder_.c_str());
  }

 private:
  std::string folder_;
};

// Each iteration puts the original block back (a 1 KiB copy, a few nanoseconds) and fixes
// it: the search, then one write per change.
void Rewrite(benchmark::State& state, Block (*make)()) {
  const Block original = make();
  ScratchDatabase scratch(original);
  ProgramState program;
  BlockFile file;
  DriveReferences found;
  ResetSystemCallCounts();  // the writes of the file opened next are counted
  file.Open("allfiles.dat", program.block);
  program.blockNumber = 1;
  file.ReadBlock(1);
  const int writesBefore = SystemCallCountsOf("allfiles.dat").writes;
  for (auto _ : state) {
    program.block = original;
    FindDriveReferences(program.block, 'E', found);
    FixBlock(program, file, found, {});
  }
  const int writes = SystemCallCountsOf("allfiles.dat").writes - writesBefore;
  state.counters["writes_per_block"] = writes / static_cast<double>(state.iterations());
  file.Close();
}

BENCHMARK_CAPTURE(Search, sparse, SparseBlock, 'E');
BENCHMARK_CAPTURE(Search, dense, DenseBlock, 'E');
BENCHMARK_CAPTURE(Search, worst, WorstBlock, 'E');
// The same blocks searched for D: the random one holds none, as for E, and the others none.
BENCHMARK_CAPTURE(Search, sparse_D, SparseBlock, 'D');
BENCHMARK_CAPTURE(Search, dense_D, DenseBlock, 'D');
BENCHMARK_CAPTURE(Rewrite, sparse, SparseBlockWithOneMatch);
BENCHMARK_CAPTURE(Rewrite, dense, DenseBlock);
BENCHMARK_CAPTURE(Rewrite, dense_ending_in_E, DenseBlockEndingInE);
BENCHMARK_CAPTURE(Rewrite, worst, WorstBlock);

}  // namespace
}  // namespace fdbutil

BENCHMARK_MAIN();
