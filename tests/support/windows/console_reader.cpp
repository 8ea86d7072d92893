// console_reader: a test tool that attaches to the console of a running program and prints
// what that console holds, cell by cell, so that a test can check the console's own buffer
// and not only what a terminal made of it.
//
//   console_reader PROCESS [--resize COLUMNSxROWS]
//
// PROCESS is a process id or the name of an executable (fdbutil.exe) that exactly one
// running process has. The output is one line "size COLUMNS ROWS cursor X Y visible
// 0|1", then one line per row of the window with its characters in UTF-8, then one line per
// row with the attribute of each cell as two hexadecimal digits.
// --resize first sets the buffer size of that console, which the program then receives as a
// buffer size event: Wine's console keeps the size it started with when the terminal around
// it is resized. Exit status 0, or 1 with a line on standard error when the process or its
// console cannot be reached. The arguments arrive as UTF-16 through wmain, so the tool is
// linked with -municode.
#include <windows.h>
// The process snapshot needs the declarations of windows.h first.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: console_reader PROCESS [--resize COLUMNSxROWS]";

struct Options {
  std::wstring process;
  std::optional<COORD> resize;
};

struct Snapshot {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  std::vector<CHAR_INFO> cells;
  int columns = 0;
  int rows = 0;
};

// Taken before the console changes: once attached, the standard handles may lead to the
// program's console, and a message there would become part of what the test reads.
HANDLE errorOutput = INVALID_HANDLE_VALUE;

// The system's error number is told where a call of the system failed, as `error`.
[[noreturn]] void Fail(const char* what, DWORD error = 0) {
  FreeConsole();
  char line[160];
  const int length =
      error != 0 ? std::snprintf(line, sizeof line, "console_reader: %s (error %lu)\n", what, error)
                 : std::snprintf(line, sizeof line, "console_reader: %s\n", what);
  DWORD written = 0;
  WriteFile(errorOutput, line, static_cast<DWORD>(length), &written, nullptr);
  std::exit(1);
}

[[noreturn]] void FailedCall(const char* what) {
  Fail(what, GetLastError());
}

std::optional<COORD> ParseSize(const wchar_t* text) {
  wchar_t* end = nullptr;
  const long columns = std::wcstol(text, &end, 10);
  if (*end != L'x') return std::nullopt;
  const long rows = std::wcstol(end + 1, &end, 10);
  if (*end != L'\0' || columns < 1 || rows < 1 || columns > 999 || rows > 999) return std::nullopt;
  return COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
}

Options ParseOptions(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    if (argument == L"--resize" && i + 1 < argc) {
      options.resize = ParseSize(argv[++i]);
      if (!options.resize) Fail("--resize takes COLUMNSxROWS");
    } else if (options.process.empty()) {
      options.process = argument;
    } else {
      Fail(kUsage);
    }
  }
  if (options.process.empty()) Fail(kUsage);
  return options;
}

// A name is all that a test knows of a program that Wine started for it; two processes of
// that name would leave it to chance which console is read, so they are refused.
DWORD ProcessByName(const std::wstring& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) FailedCall("no process snapshot");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  int matches = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
      found = entry.th32ProcessID;
      ++matches;
    }
  }
  CloseHandle(snapshot);
  if (matches == 0) Fail("no such process");
  if (matches > 1) Fail("more than one such process");
  return found;
}

DWORD ProcessId(const std::wstring& process) {
  wchar_t* end = nullptr;
  const unsigned long id = std::wcstoul(process.c_str(), &end, 10);
  return *end == L'\0' ? static_cast<DWORD>(id) : ProcessByName(process);
}

HANDLE OpenScreenBuffer() {
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) FailedCall("no screen buffer");
  return screen;
}

Snapshot Read(HANDLE screen) {
  Snapshot snapshot;
  if (!GetConsoleScreenBufferInfo(screen, &snapshot.info))
    FailedCall("no screen buffer information");
  if (!GetConsoleCursorInfo(screen, &snapshot.cursor)) FailedCall("no cursor information");
  SMALL_RECT window = snapshot.info.srWindow;
  snapshot.columns = window.Right - window.Left + 1;
  snapshot.rows = window.Bottom - window.Top + 1;
  snapshot.cells.resize(static_cast<std::size_t>(snapshot.columns) *
                        static_cast<std::size_t>(snapshot.rows));
  const COORD size{static_cast<SHORT>(snapshot.columns), static_cast<SHORT>(snapshot.rows)};
  if (!ReadConsoleOutputW(screen, snapshot.cells.data(), size, COORD{0, 0}, &window)) {
    FailedCall("cells not read");
  }
  return snapshot;
}

const CHAR_INFO& CellAt(const Snapshot& snapshot, int row, int column) {
  return snapshot.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(snapshot.columns) +
                        static_cast<std::size_t>(column)];
}

std::string Utf8(wchar_t character) {
  char bytes[8];
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, &character, 1, bytes, sizeof bytes, nullptr, nullptr);
  return length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string("?");
}

std::string Report(const Snapshot& snapshot) {
  char line[96];
  std::snprintf(line, sizeof line, "size %d %d cursor %d %d visible %d\n", snapshot.columns,
                snapshot.rows, snapshot.info.dwCursorPosition.X - snapshot.info.srWindow.Left,
                snapshot.info.dwCursorPosition.Y - snapshot.info.srWindow.Top,
                snapshot.cursor.bVisible ? 1 : 0);
  std::string report = line;
  for (int row = 0; row < snapshot.rows; ++row) {
    for (int column = 0; column < snapshot.columns; ++column) {
      report += Utf8(CellAt(snapshot, row, column).Char.UnicodeChar);
    }
    report += '\n';
  }
  for (int row = 0; row < snapshot.rows; ++row) {
    for (int column = 0; column < snapshot.columns; ++column) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", CellAt(snapshot, row, column).Attributes & 0xFF);
      report += hex;
    }
    report += '\n';
  }
  return report;
}

// Standard output is a pipe or a file of the test; the bytes go there unchanged.
void WriteAll(HANDLE output, const std::string& bytes) {
  DWORD written = 0;
  if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    FailedCall("report not written");
  }
}

}  // namespace

// The entry point's name is the one that the C runtime calls with -municode.
int wmain(int argc, wchar_t** argv) {  // NOLINT(readability-identifier-naming)
  errorOutput = GetStdHandle(STD_ERROR_HANDLE);
  const Options options = ParseOptions(argc, argv);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const DWORD process = ProcessId(options.process);
  FreeConsole();
  if (!AttachConsole(process)) FailedCall("console not attached");
  HANDLE screen = OpenScreenBuffer();
  if (options.resize && !SetConsoleScreenBufferSize(screen, *options.resize))
    FailedCall("size not set");
  const std::string report = Report(Read(screen));
  CloseHandle(screen);
  FreeConsole();
  WriteAll(output, report);
  return 0;
}
