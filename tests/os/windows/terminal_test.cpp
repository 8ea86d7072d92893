#include "os/terminal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/file_bytes.h"
#include "support/temporary_directory.h"

namespace fdbutil {
namespace {

// A handle of the test's own on a file, which the terminal calls take as a redirected stream.
class FileStream {
 public:
  FileStream(const wchar_t* name, DWORD access, DWORD disposition)
      : handle_(CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() { CloseHandle(handle_); }

  NativeHandle Handle() const { return reinterpret_cast<NativeHandle>(handle_); }

 private:
  HANDLE handle_;
};

// A redirected output takes the bytes unchanged: UTF-8 and CR LF stay as they are.
TEST(WindowsTerminalTest, ARedirectedOutputTakesTheBytesAsTheyAre) {
  const TemporaryDirectory directory;
  const std::string text = "NORMAL END\r\n\xe2\x95\x94\xe2\x96\x93\r\n";
  {
    const FileStream out(L"out.txt", GENERIC_WRITE, CREATE_NEW);
    EXPECT_FALSE(terminal::IsTerminal(out.Handle()));
    std::string_view left = text;
    EXPECT_EQ(terminal::WriteUntilInterrupted(out.Handle(), left), terminal::Written::kAll);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(terminal::WriteAll(out.Handle(), "more"));
  }
  EXPECT_EQ(ReadBytes("out.txt"), text + "more");
}

TEST(WindowsTerminalTest, AnOutputThatFailsLosesTheText) {
  const TemporaryDirectory directory;
  WriteBytes("in.txt", "x");
  const FileStream readOnly(L"in.txt", GENERIC_READ, OPEN_EXISTING);
  std::string_view left = "lost";
  EXPECT_EQ(terminal::WriteUntilInterrupted(readOnly.Handle(), left), terminal::Written::kFailed);
  EXPECT_FALSE(terminal::WriteAll(readOnly.Handle(), "lost"));
}

// Every byte is a key, and the end of the file ends the input.
TEST(WindowsTerminalTest, ARedirectedInputGivesItsBytesThenItsEnd) {
  const TemporaryDirectory directory;
  WriteBytes("keys.txt", std::string("1x\x1b\0"
                                     "2",
                                     5));
  const FileStream in(L"keys.txt", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(terminal::WaitReadable(in.Handle(), 0), terminal::Wait::kReadable);
  const terminal::ReadResult first = terminal::Read(in.Handle(), 3);
  EXPECT_EQ(first.bytes, "1x\x1b");
  EXPECT_FALSE(first.ended);
  const terminal::ReadResult rest = terminal::Read(in.Handle(), 100);
  EXPECT_EQ(rest.bytes, std::string("\0"
                                    "2",
                                    2));
  const terminal::ReadResult end = terminal::Read(in.Handle(), 100);
  EXPECT_TRUE(end.bytes.empty());
  EXPECT_TRUE(end.ended);
}

// The wake-up of a noted end interrupts the wait for a redirected input too.
TEST(WindowsTerminalTest, TheWakeUpInterruptsTheWaitForARedirectedInput) {
  const TemporaryDirectory directory;
  WriteBytes("keys.txt", "1");
  const FileStream in(L"keys.txt", GENERIC_READ, OPEN_EXISTING);
  const HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const auto wakeHandle = reinterpret_cast<NativeHandle>(wake);
  EXPECT_EQ(terminal::WaitReadable(in.Handle(), -1, wakeHandle), terminal::Wait::kReadable);
  SetEvent(wake);
  EXPECT_EQ(terminal::WaitReadable(in.Handle(), -1, wakeHandle), terminal::Wait::kInterrupted);
  CloseHandle(wake);
}

// Makes `call` on a thread of its own and cuts its waiting I/O short, as the end of the run
// cuts the main thread's: the call may not have begun yet, so the cancel is repeated until it
// has returned.
template <typename Call>
void CutShort(Call call) {
  HANDLE caller = nullptr;
  std::atomic<bool> callerKnown = false;
  std::atomic<bool> done = false;
  std::thread thread([&] {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &caller, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    callerKnown = true;
    call();
    done = true;
  });
  while (!callerKnown) Sleep(1);
  while (!done) {
    CancelSynchronousIo(caller);
    Sleep(10);
  }
  thread.join();
  CloseHandle(caller);
}

// A read of a pipe that waits for good is cut short once an end has been noted, as a signal
// cuts it on POSIX: no bytes, and no end of the input either.
TEST(WindowsTerminalTest, AReadThatAnEndCutsShortGivesNoBytesAndNoEnd) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  terminal::ReadResult result;
  CutShort([&] { result = terminal::Read(reinterpret_cast<NativeHandle>(readEnd), 10); });
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_FALSE(result.ended);
  CloseHandle(writeEnd);
  EXPECT_TRUE(terminal::Read(reinterpret_cast<NativeHandle>(readEnd), 10).ended);
  CloseHandle(readEnd);
}

// A write to a pipe that nobody reads is cut short once an end has been noted, as a signal
// cuts it on POSIX: an interruption, not a failure, and the bytes keep what is left.
TEST(WindowsTerminalTest, AWriteThatAnEndCutsShortIsAnInterruption) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  constexpr DWORD kPipeSize = 4096;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, kPipeSize));
  const std::string text(std::size_t{16} * kPipeSize, 'x');
  std::string_view left = text;
  terminal::Written written = terminal::Written::kAll;
  CutShort([&] {
    written = terminal::WriteUntilInterrupted(reinterpret_cast<NativeHandle>(writeEnd), left);
  });
  EXPECT_EQ(written, terminal::Written::kInterrupted);
  EXPECT_FALSE(left.empty());
  CloseHandle(writeEnd);
  CloseHandle(readEnd);
}

TEST(WindowsTerminalTest, AStreamThatIsNoConsoleHasTheScreensSize) {
  const TemporaryDirectory directory;
  const FileStream out(L"out.txt", GENERIC_WRITE, CREATE_NEW);
  const TerminalSize size = terminal::SizeOf(out.Handle());
  EXPECT_EQ(size.rows, 25);
  EXPECT_EQ(size.columns, 80);
}

}  // namespace
}  // namespace fdbutil
