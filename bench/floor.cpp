// The least that a pass over allfiles.dat in the current directory can do under the block
// I/O contract: the names of the database and the note found in the folder in any case, by one
// listing; the database locked whole and its length taken, one pread per block until a short
// read, one pwrite of the block per replacement (the short last block as only its own bytes),
// one pwrite of the letter alone of a drive reference cut by a block boundary, made once the
// next block is read and before that block is fixed, the note file rewritten whenever a block
// being fixed ends in "E", and the database's data made durable before it is closed. A note is
// opened as the contract asks, never through a symbolic link, and checked: that it is not the
// database, that it has no second name, and that no other program holds it. It makes those
// system calls and no others, so the benchmarks measure the program against it.
// Prints what it did as "reads=R writes=W notes=N sync_seconds=S", S being the time of the final
// fdatasync alone.

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor_pass.h"

namespace fdbutil {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// How the folder spells one of the names: exactly, or in another case, and how often so.
struct Spelling {
  const char* name;
  bool exact = false;
  int others = 0;
  char other[256] = {};
};

void Consider(const char* entry, Spelling& spelling) {
  if (std::strcmp(entry, spelling.name) == 0) {
    spelling.exact = true;
  } else if (::strcasecmp(entry, spelling.name) == 0 && spelling.others++ == 0) {
    std::snprintf(spelling.other, sizeof spelling.other, "%s", entry);
  }
}

// The name under which the folder holds it: itself when an entry spells it so, else the one
// entry that spells it in another case, else itself, to be created. Two entries in other cases
// cannot be told apart.
const char* AsFound(const Spelling& spelling) {
  if (spelling.exact || spelling.others == 0) return spelling.name;
  if (spelling.others > 1) {
    std::fprintf(stderr, "%s: spelt in more than one other case\n", spelling.name);
    std::exit(1);
  }
  return spelling.other;
}

// The folder's names, read once: an open, the reads of its entries, and a close.
void ReadFolder(Spelling& database, Spelling& note) {
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) Fail(".");
  alignas(dirent64) char entries[32768];
  for (;;) {
    const ssize_t got = ::getdents64(folder, entries, sizeof entries);
    if (got < 0) Fail(".");
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      Consider(entry->d_name, database);
      Consider(entry->d_name, note);
      at += entry->d_reclen;
    }
  }
  if (::close(folder) != 0) Fail(".");
}

// Whether another program holds a lock on `handle` that would keep a write out. The query
// takes no lock of its own.
bool HeldByAnother(int handle) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(handle, F_OFD_GETLK, &probe) != 0) Fail("problem");
  return probe.l_type != F_UNLCK;
}

// The line goes over the old bytes, and the file is cut to it only when it held more. A cut
// to length zero first would make the file system write the file back at every close.
void Note(const char* name, const struct stat& database) {
  constexpr ssize_t kLength = sizeof kNoteLine - 1;
  const int note = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (note < 0) Fail("problem");
  struct stat status {};
  if (::fstat(note, &status) != 0) Fail("problem");
  if (status.st_dev == database.st_dev && status.st_ino == database.st_ino) Fail("problem");
  if (status.st_nlink > 1) Fail("problem");
  if (HeldByAnother(note)) Fail("problem");
  if (::write(note, kNoteLine, kLength) != kLength) Fail("problem");
  if (status.st_size > kLength && ::ftruncate(note, kLength) != 0) Fail("problem");
  if (::close(note) != 0) Fail("problem");
}

// The database and the note in POSIX calls, for the pass of floor_pass.h.
struct Files {
  int database;
  const char* note;
  const struct stat& identity;

  std::size_t ReadAt(FloorBlock& block, std::int64_t offset) const {
    const ssize_t got = ::pread(database, block.data(), kBlockLength, offset);
    if (got < 0) Fail("allfiles.dat");
    return static_cast<std::size_t>(got);
  }

  void WriteAt(const void* bytes, std::size_t length, std::int64_t offset) const {
    if (::pwrite(database, bytes, length, offset) != static_cast<ssize_t>(length)) {
      Fail("allfiles.dat");
    }
  }

  void Note() const { fdbutil::Note(note, identity); }
};

double Seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // through the vDSO: no system call
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace
}  // namespace fdbutil

int main() {
  fdbutil::Spelling databaseName{"allfiles.dat"};
  fdbutil::Spelling noteName{"problem"};
  fdbutil::ReadFolder(databaseName, noteName);
  const int database = ::open(fdbutil::AsFound(databaseName), O_RDWR | O_CLOEXEC);
  if (database < 0) fdbutil::Fail("allfiles.dat");
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(database, F_OFD_SETLK, &whole) != 0) fdbutil::Fail("allfiles.dat");
  struct stat status {};  // the length for the bar, and the identity the notes are checked by
  if (::fstat(database, &status) != 0) fdbutil::Fail("allfiles.dat");
  fdbutil::Files files{database, fdbutil::AsFound(noteName), status};
  const fdbutil::Counts counts = fdbutil::Pass(files);
  const double syncStart = fdbutil::Seconds();
  if (::fdatasync(database) != 0) fdbutil::Fail("allfiles.dat");
  const double syncSeconds = fdbutil::Seconds() - syncStart;
  if (::close(database) != 0) fdbutil::Fail("allfiles.dat");
  std::printf("reads=%ld writes=%ld notes=%ld sync_seconds=%.6f\n", counts.reads, counts.writes,
              counts.notes, syncSeconds);
}
