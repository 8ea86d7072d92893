#include "os/process.h"

#include <windows.h>

#include "os/windows/command_line_words.h"
#include "os/windows/wide_text.h"

namespace fdbutil {
namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

// The end of the program's name: its closing quote, or the first blank.
std::size_t AfterProgramName(std::wstring_view line) {
  if (!line.empty() && line.front() == L'"') {
    const std::size_t close = line.find(L'"', 1);
    return close == std::wstring_view::npos ? line.size() : close + 1;
  }
  std::size_t at = 0;
  while (at < line.size() && !IsBlank(line[at])) ++at;
  return at;
}

// The backslashes at `at` and what they stand for: before a quote each pair is one, and an
// odd one left over takes the quote as it is.
void TakeBackslashes(std::wstring_view line, std::size_t& at, std::wstring& word) {
  std::size_t count = 0;
  while (at < line.size() && line[at] == L'\\') {
    ++count;
    ++at;
  }
  if (at == line.size() || line[at] != L'"') {
    word.append(count, L'\\');
    return;
  }
  word.append(count / 2, L'\\');
  if (count % 2 == 1) {
    word += L'"';
    ++at;
  }
}

std::wstring NextWord(std::wstring_view line, std::size_t& at) {
  std::wstring word;
  bool quoted = false;
  while (at < line.size()) {
    const wchar_t c = line[at];
    if (c == L'\\') {
      TakeBackslashes(line, at, word);
    } else if (c == L'"' && quoted && at + 1 < line.size() && line[at + 1] == L'"') {
      word += L'"';
      at += 2;
    } else if (c == L'"') {
      quoted = !quoted;
      ++at;
    } else if (!quoted && IsBlank(c)) {
      break;
    } else {
      word += c;
      ++at;
    }
  }
  return word;
}

}  // namespace

std::vector<std::wstring> CommandLineArguments(std::wstring_view line) {
  std::vector<std::wstring> words;
  std::size_t at = AfterProgramName(line);
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return words;
    words.push_back(NextWord(line, at));
  }
}

// The C runtime's argv holds the arguments in the ANSI code page, which loses every
// character outside it; the system's own command line has them all.
std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> arguments;
  for (const std::wstring& word : CommandLineArguments(GetCommandLineW())) {
    arguments.push_back(Utf8FromWide(word));
  }
  return arguments;
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  const std::wstring wideName = WideFromUtf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // Too small: the length asked for counts the closing null.
    if (length < value.size()) {
      value.resize(length);
      return Utf8FromWide(value);
    }
    value.resize(length);
  }
}

}  // namespace fdbutil
