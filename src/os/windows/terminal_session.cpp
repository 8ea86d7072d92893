#include "os/terminal_session.h"

#include <windows.h>

#include <atomic>

#include "os/windows/handle.h"

namespace fdbutil {
namespace {

// What the console had when the run took it, put back at every end. The console's code pages
// are kept too: the program changes none, but a program that ends while another changed
// them leaves the console as it found it.
struct SessionState {
  NativeHandle keyboard = kNoHandle;
  NativeHandle cursorOutput = kNoHandle;
  bool discardTypedOnLeave = false;
  bool hasInputMode = false;
  DWORD inputModeAtStart = 0;
  bool hasOutputMode = false;
  DWORD outputModeAtStart = 0;
  bool hasCursor = false;
  CONSOLE_CURSOR_INFO cursorAtStart{};
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  // Set by Enter and cleared by the first Leave, which the thread of the console's events
  // may make while the main thread runs.
  std::atomic<int> held{0};
};

constinit SessionState state;
constinit const TerminalSession session;

// The console's own input, for a run whose standard input is redirected: typed keys must not
// echo there, nor wait for the shell after the run.
NativeHandle ConsoleInput() {
  return reinterpret_cast<NativeHandle>(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, 0, nullptr));
}

// Every key as it is, Ctrl-C included, no echo, no line editing, and the size changes of the
// buffer as events; keys as key events, never as the escape sequences of a terminal. The
// mouse stays the console's, for selecting text, as on a terminal.
DWORD RawInputMode(DWORD mode) {
  mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                              ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT);
  return mode | ENABLE_WINDOW_INPUT;
}

void TakeKeyboard(NativeHandle keyboard, NativeHandle input) {
  state.keyboard = keyboard == input ? keyboard : ConsoleInput();
  state.discardTypedOnLeave = keyboard != input;
  state.hasInputMode = GetConsoleMode(AsHandle(state.keyboard), &state.inputModeAtStart) != FALSE;
  if (state.hasInputMode)
    SetConsoleMode(AsHandle(state.keyboard), RawInputMode(state.inputModeAtStart));
}

// The direct output's line ends move the cursor as on a terminal.
void TakeOutput(NativeHandle cursorOutput) {
  state.cursorOutput = cursorOutput;
  state.hasOutputMode =
      GetConsoleMode(AsHandle(state.cursorOutput), &state.outputModeAtStart) != FALSE;
  if (state.hasOutputMode) {
    SetConsoleMode(AsHandle(state.cursorOutput), state.outputModeAtStart | ENABLE_PROCESSED_OUTPUT);
  }
  state.hasCursor =
      GetConsoleCursorInfo(AsHandle(state.cursorOutput), &state.cursorAtStart) != FALSE;
}

void PutBackCodePages() {
  if (state.inputCodePage != 0 && GetConsoleCP() != state.inputCodePage) {
    SetConsoleCP(state.inputCodePage);
  }
  if (state.outputCodePage != 0 && GetConsoleOutputCP() != state.outputCodePage) {
    SetConsoleOutputCP(state.outputCodePage);
  }
}

}  // namespace

const TerminalSession& Session() {
  return session;
}

void TerminalSession::Enter(NativeHandle keyboard, NativeHandle input,
                            NativeHandle cursorOutput) const {
  state.hasInputMode = false;
  state.hasOutputMode = false;
  state.hasCursor = false;
  state.inputCodePage = GetConsoleCP();
  state.outputCodePage = GetConsoleOutputCP();
  if (keyboard != kNoHandle) TakeKeyboard(keyboard, input);
  if (cursorOutput != kNoHandle) TakeOutput(cursorOutput);
  state.held = 1;
}

// The console does not put the cursor back when the program ends: the run must.
void TerminalSession::Leave() const {
  if (state.held.exchange(0) == 0) return;
  if (state.hasInputMode) {
    if (state.discardTypedOnLeave) FlushConsoleInputBuffer(AsHandle(state.keyboard));
    SetConsoleMode(AsHandle(state.keyboard), state.inputModeAtStart);
  }
  if (state.hasOutputMode) SetConsoleMode(AsHandle(state.cursorOutput), state.outputModeAtStart);
  if (state.hasCursor) SetConsoleCursorInfo(AsHandle(state.cursorOutput), &state.cursorAtStart);
  PutBackCodePages();
}

void TerminalSession::ShowCursor() const {
  if (state.held == 0 || !state.hasCursor) return;
  CONSOLE_CURSOR_INFO shown = state.cursorAtStart;
  shown.bVisible = TRUE;
  SetConsoleCursorInfo(AsHandle(state.cursorOutput), &shown);
}

}  // namespace fdbutil
