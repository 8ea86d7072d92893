// The least that a pass over allfiles.dat in the current folder can do on Windows under the
// block I/O contract, in Win32 calls: the names of the database and the note found in the
// folder in any case, by one listing; the database locked whole and its length taken, one
// ReadFile of a block at its position until a short read, one WriteFile of the block at its
// position per replacement (the short last block as only its own bytes), one WriteFile of the
// letter alone of a drive reference cut by a block boundary, made once the next block is read
// and before that block is fixed, the note file rewritten whenever a block being fixed ends in
// "E", and the database's data made durable before it is closed. A note is opened never
// through a symbolic link, its length taken, its line written over the old bytes from the
// start, the file cut to the line only when it held more, and closed. It makes those calls and
// no others, so the benchmarks under Wine measure fdbutil.exe against it.
// Prints what it did as "reads=R writes=W notes=N sync_seconds=S", S being the time of the final
// FlushFileBuffers alone.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "floor_pass.h"

namespace fdbutil {
namespace {

constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s: error %lu\n", what, GetLastError());
  std::exit(1);
}

// How the folder spells one of the names: exactly, or in another case, and how often so.
struct Spelling {
  const wchar_t* name;
  bool exact = false;
  int others = 0;
  wchar_t other[MAX_PATH] = {};
};

// The names are ASCII, so a comparison of ASCII letters without regard to case is enough.
bool SameInAnyCase(const wchar_t* a, const wchar_t* b) {
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  for (; *a != 0 && *b != 0; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

void Consider(const wchar_t* entry, Spelling& spelling) {
  if (std::wcscmp(entry, spelling.name) == 0) {
    spelling.exact = true;
  } else if (SameInAnyCase(entry, spelling.name) && spelling.others++ == 0) {
    std::wcsncpy(spelling.other, entry, MAX_PATH - 1);
  }
}

// The name under which the folder holds it: itself when an entry spells it so, else the one
// entry that spells it in another case, else itself, to be created. Two entries in other cases
// cannot be told apart.
const wchar_t* AsFound(const Spelling& spelling) {
  if (spelling.exact || spelling.others == 0) return spelling.name;
  if (spelling.others > 1) {
    std::fprintf(stderr, "%ls: spelt in more than one other case\n", spelling.name);
    std::exit(1);
  }
  return spelling.other;
}

// The folder's names, read once: the search's start, its further entries, and its end.
void ReadFolder(Spelling& database, Spelling& note) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(L".\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) Fail(".");
  do {
    Consider(entry.cFileName, database);
    Consider(entry.cFileName, note);
  } while (FindNextFileW(search, &entry) != 0);
  if (GetLastError() != ERROR_NO_MORE_FILES) Fail(".");
  FindClose(search);
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

// The line goes over the old bytes, and the file is cut to it only when it held more: the
// write leaves the file's position at the line's end, where SetEndOfFile cuts.
void Note(const wchar_t* name) {
  constexpr DWORD kLength = sizeof kNoteLine - 1;
  const HANDLE note = CreateFileW(name, GENERIC_WRITE, kShared, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (note == INVALID_HANDLE_VALUE) Fail("problem");
  LARGE_INTEGER length{};
  if (GetFileSizeEx(note, &length) == 0) Fail("problem");
  DWORD written = 0;
  if (WriteFile(note, kNoteLine, kLength, &written, nullptr) == 0 || written != kLength) {
    Fail("problem");
  }
  if (length.QuadPart > kLength && SetEndOfFile(note) == 0) Fail("problem");
  if (CloseHandle(note) == 0) Fail("problem");
}

// The database and the note in Win32 calls, for the pass of floor_pass.h. A read that starts
// at the end fails as the end of the file: no bytes.
struct Files {
  HANDLE database;
  const wchar_t* note;

  std::size_t ReadAt(FloorBlock& block, std::int64_t offset) const {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (ReadFile(database, block.data(), kBlockLength, &got, &at) == 0 &&
        GetLastError() != ERROR_HANDLE_EOF) {
      Fail("allfiles.dat");
    }
    return got;
  }

  void WriteAt(const void* bytes, std::size_t length, std::int64_t offset) const {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (WriteFile(database, bytes, static_cast<DWORD>(length), &written, &at) == 0 ||
        written != length) {
      Fail("allfiles.dat");
    }
  }

  void Note() const { fdbutil::Note(note); }
};

double Seconds() {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace
}  // namespace fdbutil

int main() {
  fdbutil::Spelling databaseName{L"allfiles.dat"};
  fdbutil::Spelling noteName{L"problem"};
  fdbutil::ReadFolder(databaseName, noteName);
  const HANDLE database =
      CreateFileW(fdbutil::AsFound(databaseName), GENERIC_READ | GENERIC_WRITE, fdbutil::kShared,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (database == INVALID_HANDLE_VALUE) fdbutil::Fail("allfiles.dat");
  OVERLAPPED whole{};
  if (LockFileEx(database, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                 MAXDWORD, &whole) == 0) {
    fdbutil::Fail("allfiles.dat");
  }
  // The length for the bar, and the identity of the database.
  BY_HANDLE_FILE_INFORMATION status{};
  if (GetFileInformationByHandle(database, &status) == 0) fdbutil::Fail("allfiles.dat");
  fdbutil::Files files{database, fdbutil::AsFound(noteName)};
  const fdbutil::Counts counts = fdbutil::Pass(files);
  const double syncStart = fdbutil::Seconds();
  if (FlushFileBuffers(database) == 0) fdbutil::Fail("allfiles.dat");
  const double syncSeconds = fdbutil::Seconds() - syncStart;
  if (CloseHandle(database) == 0) fdbutil::Fail("allfiles.dat");
  std::printf("reads=%ld writes=%ld notes=%ld sync_seconds=%.6f\n", counts.reads, counts.writes,
              counts.notes, syncSeconds);
}
