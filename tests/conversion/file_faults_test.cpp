// Real faults of the file system and of other processes, each met by a conversion of the
// database in a child process: the code and message of the report, and what the database
// holds afterwards.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/block_file.h"
#include "conversion/block_rewrite.h"
#include "conversion/temporary_directory.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabase = "allfiles.dat";
constexpr const char* kNote = "problem";
constexpr const char* kConvertUnderTrace = "FDBUTIL_CONVERT_UNDER_TRACE";

// The pass over the database as the program makes it, without the screen.
void ConvertDatabase() {
  ProgramState state;
  BlockFile file;
  file.Open(kDatabase, state.block);
  state.blockNumber = 1;
  state.fileLength = static_cast<float>(file.Length());
  while (!file.AtEnd()) {
    file.ReadBlock(RoundToLong(state.blockNumber));
    if (HasDriveReference(state.block)) FixBlock(state, file);
    state.blockNumber += 1;
  }
  file.Close();
}

// A fault row starts this test program again under a tracer that injects the fault. The
// program then converts the database in its current directory and ends before any test runs.
[[maybe_unused]] const bool kConvertedUnderTrace = [] {
  if (std::getenv(kConvertUnderTrace) == nullptr) return false;
  ConvertDatabase();
  std::exit(0);
}();

// Two whole blocks and a tail of 300 bytes with four drive references: two in block 1, one
// in block 2 and one in the tail. No block ends in "E".
std::string Sample() {
  std::string bytes = EveryByteValue(2048 + 300);
  bytes = Placed(bytes, 10, "E:");
  bytes = Placed(bytes, 600, "e:");
  bytes = Placed(bytes, 1024 + 5, "E:");
  return Placed(bytes, 2048 + 50, "e:");
}

// The sample with block 1 ending in "E", so that fixing it leaves a note first.
std::string SampleEndingInE() {
  return Placed(Sample(), 1024, "E");
}

// The bytes after the first `changes` replacements, in the order in which the pass makes them.
std::string AfterChanges(std::string bytes, int changes) {
  for (std::size_t block = 0; block < bytes.size() && changes > 0; block += 1024) {
    const std::size_t end = std::min(bytes.size(), block + 1024);
    for (std::size_t i = block; i + 1 < end && changes > 0; ++i) {
      if ((bytes[i] == 'E' || bytes[i] == 'e') && bytes[i + 1] == ':') {
        bytes[i] = 'F';
        --changes;
      }
    }
  }
  return bytes;
}

// What a test arranges around the conversion; the clean-ups run in reverse order at the end
// of the test, also when it fails.
struct Scene {
  fs::path root;
  fs::path work;  // the current directory of the conversion
  std::string original;
  std::vector<std::function<void()>> cleanups;

  void Database(const std::string& bytes) {
    WriteBytes(work / kDatabase, bytes);
    original = bytes;
  }
  void Later(std::function<void()> cleanup) { cleanups.push_back(std::move(cleanup)); }
};

struct ChildOutcome {
  int exitCode = -1;
  std::string output;
};

// Runs `body` in a child process whose standard output is collected.
ChildOutcome RunInChild(const std::function<void()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    body();
    _exit(0);
  }
  close(ends[1]);
  ChildOutcome outcome;
  char chunk[4096];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) outcome.output.append(chunk, n);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

std::optional<fs::path> FindProgram(const std::string& name) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const fs::path candidate = fs::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// --- What the rows arrange in the test process -------------------------------------------

// Mounts made from here on live in a namespace of this process only, so that they vanish
// with it whatever happens to the test.
void MountPrivately() {
  static const bool done =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  ASSERT_TRUE(done) << "cannot make a private mount namespace";
}

void Unmount(const fs::path& point) {
  umount2(point.c_str(), MNT_DETACH);
}

// The work directory's files are copied to a tmpfs, which is then remounted read-only and becomes
// the work directory.
void MountReadOnly(Scene& scene) {
  MountPrivately();
  const fs::path point = scene.root / "read-only";
  fs::create_directory(point);
  ASSERT_EQ(mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m"), 0);
  scene.Later([point] { Unmount(point); });
  for (const fs::directory_entry& file : fs::directory_iterator(scene.work)) {
    if (file.is_regular_file()) fs::copy(file.path(), point / file.path().filename());
  }
  ASSERT_EQ(mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  scene.work = point;
}

// The work directory becomes a file system with room for this many inodes, its own
// directory included.
void MountWithInodes(Scene& scene, int inodes) {
  MountPrivately();
  scene.work = scene.root / "small";
  fs::create_directory(scene.work);
  const std::string options = "size=1m,nr_inodes=" + std::to_string(inodes);
  ASSERT_EQ(mount("tmpfs", scene.work.c_str(), "tmpfs", 0, options.c_str()), 0);
  scene.Later([point = scene.work] { Unmount(point); });
}

void SetImmutable(const fs::path& path, bool immutable) {
  const int handle = open(path.c_str(), O_RDONLY);
  int flags = 0;
  ioctl(handle, FS_IOC_GETFLAGS, &flags);
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  const int result = ioctl(handle, FS_IOC_SETFLAGS, &flags);
  close(handle);
  if (immutable && result != 0) GTEST_SKIP() << "the file system keeps no immutable flag";
}

// Another process opens the file, takes hold of it with `take` and keeps it until the test
// ends.
void HoldInAnotherProcess(Scene& scene, const char* name, int openMode, bool (*take)(int)) {
  const fs::path path = scene.work / name;
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    close(release[1]);
    const int handle = open(path.c_str(), openMode);
    const char held = handle >= 0 && take(handle) ? '1' : '0';
    [[maybe_unused]] ssize_t sent = write(ready[1], &held, 1);
    char ignored;
    [[maybe_unused]] ssize_t got = read(release[0], &ignored, 1);  // ends with the test
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char held = '0';
  [[maybe_unused]] ssize_t got = read(ready[0], &held, 1);
  close(ready[0]);
  scene.Later([holder, release = release[1]] {
    close(release);
    waitpid(holder, nullptr, 0);
  });
  ASSERT_EQ(held, '1') << "the other process could not take hold of " << name;
}

// A record lock of this type, taken with this command, on the whole file.
template <short type, int command>
void HoldLock(Scene& scene, const char* name) {
  HoldInAnotherProcess(scene, name, type == F_WRLCK ? O_RDWR : O_RDONLY, [](int handle) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(handle, command, &lock) == 0;
  });
}

// A read lease, as a file server takes one for a client: the system tells the holder when
// someone opens the file for writing, and would hold that open until the lease is given up.
bool TakeReadLease(int handle) {
  signal(SIGIO, SIG_IGN);  // the notice would end the holder, which must keep its lease
  return fcntl(handle, F_SETLEASE, F_RDLCK) == 0;
}

void HoldLease(Scene& scene, const char* name) {
  HoldInAnotherProcess(scene, name, O_RDONLY, TakeReadLease);
}

// The database is a copy of a program that runs until the test ends.
void RunDatabaseAsProgram(Scene& scene) {
  const std::optional<fs::path> cat = FindProgram("cat");
  ASSERT_TRUE(cat) << "no cat to run";
  const fs::path path = scene.work / kDatabase;
  fs::copy_file(*cat, path);
  fs::permissions(path, fs::perms(0755));
  scene.original = ReadBytes(path);
  int started[2];
  int input[2];
  ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
  ASSERT_EQ(pipe(input), 0);
  const pid_t program = fork();
  if (program == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(input[0], STDIN_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    close(input[1]);
    execl(path.c_str(), kDatabase, static_cast<char*>(nullptr));
    const char error = static_cast<char>(errno);
    [[maybe_unused]] ssize_t sent = write(started[1], &error, 1);
    _exit(127);
  }
  close(started[1]);
  close(input[0]);
  // The pipe closes on exec without a byte: from then on the program runs from the file.
  char error = 0;
  const bool running = read(started[0], &error, 1) == 0;
  close(started[0]);
  scene.Later([program, input = input[1]] {
    close(input);
    waitpid(program, nullptr, 0);
  });
  if (!running && error == EACCES) GTEST_SKIP() << "the temporary folder runs no programs";
  ASSERT_TRUE(running) << "the copy of cat did not start";
}

// A character device number that no driver has taken.
std::optional<unsigned> UnusedCharacterMajor() {
  std::ifstream devices("/proc/devices");
  std::set<unsigned> used;
  bool inCharacterSection = false;
  for (std::string line; std::getline(devices, line);) {
    if (line.starts_with("Character")) inCharacterSection = true;
    if (line.starts_with("Block")) inCharacterSection = false;
    unsigned major = 0;
    if (inCharacterSection && std::istringstream(line) >> major) used.insert(major);
  }
  // These numbers are set aside for local use and never handed out by the kernel.
  for (unsigned major : {60u, 61u, 62u, 63u, 120u, 121u, 122u, 123u, 124u, 125u, 126u, 127u}) {
    if (!used.contains(major)) return major;
  }
  return std::nullopt;
}

void DeviceWithoutDriver(Scene& scene) {
  const std::optional<unsigned> major = UnusedCharacterMajor();
  ASSERT_TRUE(major) << "every local device number is taken";
  const fs::path path = scene.work / kDatabase;
  ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(*major, 0)), 0);
}

// The directory lets another user in, as a shared folder would.
void OpenToEveryone(Scene& scene) {
  fs::permissions(scene.root, fs::perms(0755));
}

// --- What the rows do in the child, in the work directory, before converting ---------------

void Nothing(const Scene&) {}

void BecomeNobody(const Scene&) {
  constexpr uid_t kNobody = 65534;
  if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
      setresuid(kNobody, kNobody, kNobody) != 0) {
    _exit(200);
  }
}

// Leaves `free` file handles under a small limit.
void ExhaustFileHandles(int free) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 64);
  setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> taken;
  for (int handle; (handle = dup(STDOUT_FILENO)) >= 0;) taken.push_back(handle);
  for (int i = 0; i < free && !taken.empty(); ++i) {
    close(taken.back());
    taken.pop_back();
  }
}

void RemoveCurrentDirectory(const Scene& scene) {
  if (rmdir(scene.work.c_str()) != 0) _exit(201);
}

// Starts this test program again under strace, which fails the system calls on the database
// that the injection names, and converts there.
void ConvertUnderTrace(const Scene& scene, const char* call, const char* injection) {
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string database = scene.work / kDatabase;
  const std::string trace = std::string("trace=") + call;
  const std::string inject = std::string("inject=") + call + ":" + injection;
  setenv(kConvertUnderTrace, "1", 1);
  // The leak check at the end cannot stop the threads of a traced process.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
  const std::string strace = FindProgram("strace")->string();
  execl(strace.c_str(), "strace", "-qq", "-o", "/dev/null", "-e", trace.c_str(), "-e",
        inject.c_str(), "-P", database.c_str(), self.c_str(), static_cast<char*>(nullptr));
  _exit(202);
}

// --- The table ---------------------------------------------------------------------------

enum Needs : unsigned { kNothing = 0, kRoot = 1, kStrace = 2, kNoSanitizer = 4 };

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Afterwards {
  enum class Kind { kFile, kAbsent, kDirectory, kDevice, kPipe } kind;
  int changesKept = 0;
};
constexpr Afterwards Unchanged() {
  return {Afterwards::Kind::kFile, 0};
}
constexpr Afterwards Kept(int changes) {
  return {Afterwards::Kind::kFile, changes};
}
constexpr Afterwards Absent() {
  return {Afterwards::Kind::kAbsent};
}
constexpr Afterwards StillDirectory() {
  return {Afterwards::Kind::kDirectory};
}
constexpr Afterwards StillDevice() {
  return {Afterwards::Kind::kDevice};
}
constexpr Afterwards StillPipe() {
  return {Afterwards::Kind::kPipe};
}

struct FaultRow {
  const char* name;
  unsigned needs;
  void (*arrange)(Scene&);
  void (*enter)(const Scene&);
  int code;
  const char* message;
  Afterwards database;
};

const FaultRow kRows[] = {
    // Access refused, and the fall-backs to writing only and to reading only.
    {"DatabaseTheUserMayOnlyRead", kRoot,
     [](Scene& s) {
       OpenToEveryone(s);
       s.Database(Sample());
       fs::permissions(s.work / kDatabase, fs::perms(0444));
     },
     BecomeNobody, 75, "Path/File access error", Unchanged()},
    {"DatabaseTheUserMayOnlyWrite", kRoot,
     [](Scene& s) {
       OpenToEveryone(s);
       s.Database(Sample());
       fs::permissions(s.work / kDatabase, fs::perms(0222));
     },
     BecomeNobody, 75, "Path/File access error", Unchanged()},
    {"ImmutableDatabase", kRoot,
     [](Scene& s) {
       s.Database(Sample());
       const fs::path path = s.work / kDatabase;
       s.Later([path] { SetImmutable(path, false); });
       SetImmutable(path, true);
     },
     Nothing, 75, "Path/File access error", Unchanged()},
    {"DatabaseMissingInAFolderTheUserMayNotWrite", kRoot, OpenToEveryone, BecomeNobody, 75,
     "Path/File access error", Absent()},
    {"NoteTheUserMayOnlyRead", kRoot,
     [](Scene& s) {
       OpenToEveryone(s);
       s.Database(SampleEndingInE());
       fs::permissions(s.work / kDatabase, fs::perms(0666));
       WriteBytes(s.work / kNote, "");
       fs::permissions(s.work / kNote, fs::perms(0444));
     },
     BecomeNobody, 75, "Path/File access error", Unchanged()},
    // A read-only file system is a write-protected medium, for the first write as for the
    // first file created or opened for writing; a database there is read in full.
    {"DatabaseOnAReadOnlyFileSystem", kRoot,
     [](Scene& s) {
       s.Database(Sample());
       MountReadOnly(s);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    {"DatabaseMissingOnAReadOnlyFileSystem", kRoot, MountReadOnly, Nothing, 70, "Permission denied",
     Absent()},
    {"NoteMissingOnAReadOnlyFileSystem", kRoot,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       MountReadOnly(s);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    {"NoteOnAReadOnlyFileSystem", kRoot,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       WriteBytes(s.work / kNote, "earlier note\r\n");
       MountReadOnly(s);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    // Directories in place of files, and paths that are gone.
    {"DatabaseIsADirectory", kNothing, [](Scene& s) { fs::create_directory(s.work / kDatabase); },
     Nothing, 75, "Path/File access error", StillDirectory()},
    {"NoteIsADirectory", kNothing,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       fs::create_directory(s.work / kNote);
     },
     Nothing, 75, "Path/File access error", Unchanged()},
    {"CurrentDirectoryRemoved", kNothing,
     [](Scene& s) {
       s.work = s.root / "gone";
       fs::create_directory(s.work);
     },
     RemoveCurrentDirectory, 76, "Path not found", Absent()},
    // No room for a new directory entry, and no free file handle.
    {"DatabaseMissingWhereNoInodeIsLeft", kRoot, [](Scene& s) { MountWithInodes(s, 1); }, Nothing,
     67, "Too many files", Absent()},
    {"NoteMissingWhereNoInodeIsLeft", kRoot,
     [](Scene& s) {
       MountWithInodes(s, 2);
       s.Database(SampleEndingInE());
     },
     Nothing, 67, "Too many files", Unchanged()},
    {"NoFileHandleForTheDatabase", kNoSanitizer, [](Scene& s) { s.Database(Sample()); },
     [](const Scene&) { ExhaustFileHandles(0); }, 75, "Path/File access error", Unchanged()},
    {"NoFileHandleForTheNote", kNoSanitizer, [](Scene& s) { s.Database(SampleEndingInE()); },
     [](const Scene&) { ExhaustFileHandles(1); }, 67, "Too many files", Unchanged()},
    // The note goes to a device that has no room; a device is never cut.
    {"NoteLinkedToTheFullDevice", kNothing,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       fs::create_symlink("/dev/full", s.work / kNote);
     },
     Nothing, 61, "Disk full", Unchanged()},
    // Other processes holding the files.
    {"DatabaseWriteLockedByAnotherProcess", kNothing,
     [](Scene& s) {
       s.Database(Sample());
       HoldLock<F_WRLCK, F_SETLK>(s, kDatabase);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    {"DatabaseReadLockedByAnotherProcess", kNothing,
     [](Scene& s) {
       s.Database(Sample());
       HoldLock<F_RDLCK, F_OFD_SETLK>(s, kDatabase);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    {"NoteLockedByAnotherProcess", kNothing,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       WriteBytes(s.work / kNote, "");
       HoldLock<F_WRLCK, F_SETLK>(s, kNote);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    // The open does not wait for the holder of a lease to give it up.
    {"DatabaseLeasedByAnotherProcess", kNothing,
     [](Scene& s) {
       s.Database(Sample());
       HoldLease(s, kDatabase);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    {"NoteLeasedByAnotherProcess", kNothing,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       WriteBytes(s.work / kNote, "");
       HoldLease(s, kNote);
     },
     Nothing, 70, "Permission denied", Unchanged()},
    {"DatabaseIsARunningProgram", kNothing, RunDatabaseAsProgram, Nothing, 70, "Permission denied",
     Unchanged()},
    // Devices, and a file that cannot be positioned.
    {"DatabaseIsADeviceWithoutDriver", kRoot, DeviceWithoutDriver, Nothing, 68,
     "Device unavailable", StillDevice()},
    {"DatabaseIsANamedPipe", kNothing,
     [](Scene& s) { ASSERT_EQ(mkfifo((s.work / kDatabase).c_str(), 0666), 0); }, Nothing, 63,
     "Bad record number", StillPipe()},
    // The open does not wait for a reader, which would never come.
    {"NoteIsANamedPipeWithoutReader", kNothing,
     [](Scene& s) {
       s.Database(SampleEndingInE());
       ASSERT_EQ(mkfifo((s.work / kNote).c_str(), 0666), 0);
     },
     Nothing, 68, "Device unavailable", Unchanged()},
    // Failures of single system calls, injected by a tracer.
    {"FirstReadFails", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "pread64", "error=EIO"); }, 57, "Device I/O error",
     Unchanged()},
    {"SecondReadFails", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "pread64", "error=EIO:when=2"); }, 57,
     "Device I/O error", Kept(2)},
    {"SecondWriteFails", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "pwrite64", "error=EIO:when=2"); }, 57,
     "Device I/O error", Kept(1)},
    {"ThirdWriteFindsTheDiskFull", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "pwrite64", "error=ENOSPC:when=3"); }, 61,
     "Disk full", Kept(2)},
    // The tracer answers for the call without making it, so nothing of that write arrives.
    {"FirstWriteStoresLessThanTheBlock", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "pwrite64", "retval=100"); }, 61, "Disk full",
     Unchanged()},
    {"MediumGoneWhileReading", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "pread64", "error=ENOMEDIUM:when=3"); }, 71,
     "Disk not ready", Kept(3)},
    {"CloseFails", kStrace, [](Scene& s) { s.Database(Sample()); },
     [](const Scene& s) { ConvertUnderTrace(s, "close", "error=EIO"); }, 57, "Device I/O error",
     Kept(4)},
};

void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.name;
}

testing::AssertionResult Holds(const fs::path& path, const Afterwards& expected,
                               const std::string& original) {
  const fs::file_status status = fs::symlink_status(path);
  switch (expected.kind) {
    case Afterwards::Kind::kAbsent:
      if (!fs::exists(status)) return testing::AssertionSuccess();
      return testing::AssertionFailure() << path << " exists";
    case Afterwards::Kind::kDirectory:
      if (fs::is_directory(status)) return testing::AssertionSuccess();
      return testing::AssertionFailure() << path << " is no directory";
    case Afterwards::Kind::kDevice:
      if (fs::is_character_file(status)) return testing::AssertionSuccess();
      return testing::AssertionFailure() << path << " is no device";
    case Afterwards::Kind::kPipe:
      if (fs::is_fifo(status)) return testing::AssertionSuccess();
      return testing::AssertionFailure() << path << " is no named pipe";
    case Afterwards::Kind::kFile:
      break;
  }
  const std::string bytes = ReadBytes(path);
  const std::string wanted = AfterChanges(original, expected.changesKept);
  if (bytes == wanted) return testing::AssertionSuccess();
  const auto difference = std::mismatch(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
  return testing::AssertionFailure()
         << path << " holds " << bytes.size() << " bytes instead of " << wanted.size()
         << ", first difference at byte " << (difference.first - bytes.begin());
}

class FileFaultTest : public testing::TestWithParam<FaultRow> {
 protected:
  void SetUp() override { scene_.root = scene_.work = directory_.path(); }
  void TearDown() override {
    for (auto cleanup = scene_.cleanups.rbegin(); cleanup != scene_.cleanups.rend(); ++cleanup) {
      (*cleanup)();
    }
  }

  TemporaryDirectory directory_;
  Scene scene_;
};

TEST_P(FileFaultTest, ReportsItsCodeAndKeepsWhatWasWritten) {
  const FaultRow& row = GetParam();
  if ((row.needs & kRoot) && geteuid() != 0) GTEST_SKIP() << "needs root to arrange the fault";
  if ((row.needs & kStrace) && !FindProgram("strace")) {
    GTEST_SKIP() << "needs strace to inject the fault";
  }
  if ((row.needs & kNoSanitizer) && kSanitized) {
    GTEST_SKIP() << "the sanitizer runtime needs file handles of its own for its checks";
  }
  row.arrange(scene_);
  if (HasFatalFailure() || IsSkipped()) return;

  const ChildOutcome outcome = RunInChild([&] {
    if (chdir(scene_.work.c_str()) != 0) _exit(203);
    row.enter(scene_);
    ConvertDatabase();
  });

  EXPECT_EQ(outcome.exitCode, row.code) << outcome.output;
  const std::regex oneReport(std::string("\r\n") + row.message +
                             " in module VORN-S   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(outcome.output, oneReport)) << outcome.output;
  EXPECT_TRUE(Holds(scene_.work / kDatabase, row.database, scene_.original));
}

INSTANTIATE_TEST_SUITE_P(Table, FileFaultTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fdbutil
