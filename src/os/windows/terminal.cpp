#include "os/terminal.h"

#include <windows.h>

#include <algorithm>

#include "os/windows/handle.h"
#include "os/windows/interrupted_call.h"
#include "os/windows/wide_text.h"
#include "run/run_end.h"

namespace fdbutil {
namespace {

constexpr DWORD kStandardIds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// A stream the program was started without has no handle, or one that is no file at all.
bool IsMissing(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
}

terminal::Written Unwritten(DWORD error) {
  return InterruptedCall(static_cast<int>(error)) ? terminal::Written::kInterrupted
                                                  : terminal::Written::kFailed;
}

// The bytes keep the text that the console has not taken, which it took as UTF-16: as many of
// the last bytes as make that text.
void KeepUnwritten(std::string_view& bytes, std::wstring_view left) {
  bytes.remove_prefix(bytes.size() - std::min(bytes.size(), Utf8FromWide(left).size()));
}

terminal::Written WriteToConsole(HANDLE console, std::string_view& bytes) {
  using terminal::Written;
  const std::wstring text = WideFromUtf8(bytes);
  std::wstring_view left = text;
  while (!left.empty()) {
    DWORD written = 0;
    if (WriteConsoleW(console, left.data(), static_cast<DWORD>(left.size()), &written, nullptr) ==
        0) {
      const Written unwritten = Unwritten(GetLastError());
      KeepUnwritten(bytes, left);
      return unwritten;
    }
    if (written == 0) return Written::kFailed;
    left.remove_prefix(written);
  }
  bytes = {};
  return Written::kAll;
}

}  // namespace

NativeHandle StandardHandle(StandardStream stream) {
  const HANDLE handle = GetStdHandle(kStandardIds[static_cast<int>(stream)]);
  return handle == nullptr ? kNoHandle : reinterpret_cast<NativeHandle>(handle);
}

void OpenClosedStandardStreams() {
  for (const DWORD id : kStandardIds) {
    if (!IsMissing(GetStdHandle(id))) continue;
    const HANDLE null =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE || SetStdHandle(id, null) == 0) {
      Raise(FailureCode::kPathFileAccessError);
    }
  }
}

}  // namespace fdbutil

namespace fdbutil::terminal {

bool IsTerminal(NativeHandle stream) {
  DWORD mode = 0;
  return GetConsoleMode(AsHandle(stream), &mode) != 0;
}

// The window, not the buffer: the part of the console that shows.
TerminalSize SizeOf(NativeHandle stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(AsHandle(stream), &info) == 0) return {};
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return {};
  return {rows, columns};
}

// The console takes the text as UTF-16, whatever its code page; any other output takes the
// bytes as they are. A write that the end of the run cut short keeps what is left.
Written WriteUntilInterrupted(NativeHandle stream, std::string_view& bytes) {
  if (IsTerminal(stream)) return WriteToConsole(AsHandle(stream), bytes);
  while (!bytes.empty()) {
    DWORD written = 0;
    const BOOL done = WriteFile(AsHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr);
    bytes.remove_prefix(written);
    if (done == 0) return Unwritten(GetLastError());
    if (!bytes.empty()) return Written::kInterrupted;
  }
  return Written::kAll;
}

// Only the console's input can be waited for together with the wake-up; a pipe or a file
// counts as readable at once, and its read waits, cut short by a termination.
Wait WaitReadable(NativeHandle stream, int milliseconds, NativeHandle wake) {
  const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  const HANDLE wakeEvent = wake == kNoHandle ? nullptr : AsHandle(wake);
  if (!IsTerminal(stream)) {
    if (wakeEvent != nullptr && WaitForSingleObject(wakeEvent, 0) == WAIT_OBJECT_0) {
      return Wait::kInterrupted;
    }
    return Wait::kReadable;
  }
  const HANDLE watched[2] = {AsHandle(stream), wakeEvent};
  const DWORD ready = WaitForMultipleObjects(wakeEvent != nullptr ? 2 : 1, watched, FALSE, timeout);
  if (ready == WAIT_TIMEOUT) return Wait::kTimedOut;
  return ready == WAIT_OBJECT_0 + 1 ? Wait::kInterrupted : Wait::kReadable;
}

// Any failure but an interruption is the end of the input: a closed pipe, a closed stream.
ReadResult Read(NativeHandle stream, std::size_t most) {
  char buffer[256];
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min(most, sizeof buffer));
  if (ReadFile(AsHandle(stream), buffer, wanted, &got, nullptr) == 0) {
    return {{}, !InterruptedCall(static_cast<int>(GetLastError()))};
  }
  if (got == 0) return {{}, true};
  return {std::string(buffer, got), false};
}

void DiscardInput(NativeHandle stream) {
  if (IsTerminal(stream)) FlushConsoleInputBuffer(AsHandle(stream));
}

}  // namespace fdbutil::terminal
