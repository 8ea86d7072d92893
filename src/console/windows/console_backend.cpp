#include "console/windows/console_backend.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/console_keys.h"
#include "os/windows/console_cells.h"
#include "os/signals.h"
#include "os/terminal.h"

namespace fdbutil {
namespace {

// Writes the block into the window.
void WriteBlock(NativeHandle output, const console_cells::Window& window, const CellBlock& block) {
  console_cells::WriteCells(output, window.top + block.row - 1, window.left + block.column - 1,
                            block.rows, block.columns, block.cells);
}

}  // namespace

WindowsConsoleBackend::WindowsConsoleBackend(const ConsoleStreams& streams, const TerminalSetup&)
    : streams_(streams) {}

void WindowsConsoleBackend::Paint(const Screen& screen) {
  const std::optional<console_cells::Window> window = console_cells::WindowOf(streams_.output);
  if (!window) return;
  if (window->top != paintedTop_ || window->left != paintedLeft_) painter_.Invalidate();
  paintedTop_ = window->top;
  paintedLeft_ = window->left;
  const CellFrame frame = painter_.Paint(screen, window->size);
  // As on a terminal, every full repaint hides the cursor.
  if (frame.repaint) console_cells::SetCursorVisible(streams_.output, false);
  for (const CellBlock& block : frame.blocks) WriteBlock(streams_.output, *window, block);
}

void WindowsConsoleBackend::PlaceCursor(const Screen& screen) {
  const std::optional<console_cells::Window> window = console_cells::WindowOf(streams_.output);
  if (!window) return;
  if (const std::optional<CursorCell> cursor = CursorCellOf(screen, window->size)) {
    console_cells::SetCursorPosition(streams_.output, window->top + cursor->row - 1,
                                     window->left + cursor->column - 1);
  }
}

void WindowsConsoleBackend::StartDirectOutput(const Screen& screen) {
  const std::optional<console_cells::Window> window = console_cells::WindowOf(streams_.output);
  direct_.emplace(screen, window ? window->size : TerminalSize{0, 0});
}

// A scroll moves the window's cells, so the window is looked up again after each one.
void WindowsConsoleBackend::WriteDirect(const Screen& screen, std::string_view bytes) {
  std::optional<console_cells::Window> window = console_cells::WindowOf(streams_.output);
  if (!window) return;
  for (const DirectStep& step : direct_->Write(screen, bytes)) {
    if (step.kind == DirectStep::Kind::kCells) {
      WriteBlock(streams_.output, *window, CellBlockOf(step.run));
      continue;
    }
    console_cells::ScrollWindowUp(streams_.output);
    window = console_cells::WindowOf(streams_.output);
    if (!window) return;
  }
  console_cells::SetCursorPosition(streams_.output, window->top + direct_->CursorRow() - 1,
                                   window->left + direct_->CursorColumn() - 1);
}

// Moved back up to the screen's cursor, the cursor would stand on the direct output.
void WindowsConsoleBackend::ShowCursor(const Screen& screen, bool afterDirectOutput) {
  if (!afterDirectOutput) PlaceCursor(screen);
  console_cells::SetCursorVisible(streams_.output, true);
}

std::optional<DecodedKey> WindowsConsoleBackend::NextKey() {
  if (keys_.empty() && !inputEnded_) TakeInput();
  if (keys_.empty()) return std::nullopt;
  DecodedKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// A wait on the console's handle never tells that the console has gone: after a quiet
// second, a read that waits for a moment looks.
void WindowsConsoleBackend::AwaitKey() {
  constexpr int kQuietMilliseconds = 1000;
  if (!keys_.empty() || inputEnded_) return;
  if (terminal::WaitReadable(streams_.input, kQuietMilliseconds, SignalWakeHandle()) ==
      terminal::Wait::kTimedOut) {
    TakeEvents(console_cells::AwaitEventBriefly(streams_.input));
  }
}

// A Ctrl-C that came as an event was typed too.
void WindowsConsoleBackend::DiscardTypedKeys() {
  terminal::DiscardInput(streams_.input);
  static_cast<void>(TakeConsoleInterrupt());
  keys_.clear();
}

// Ctrl-C that the console sent as an event comes first: it was typed before anything that is
// still waiting could be read. The events are taken one at a time up to the first that gives
// a key, so that the keys typed ahead of it stay in the console's buffer: the shell that
// started the program reads those that the program does not take.
void WindowsConsoleBackend::TakeInput() {
  constexpr unsigned char kCtrlC = 0x03;
  if (TakeConsoleInterrupt()) keys_.push_back(CharacterKey(kCtrlC));
  while (keys_.empty() && !inputEnded_ &&
         TakeEvents(console_cells::TakeWaitingEvents(streams_.input, 1))) {
  }
}

// False when there was none to take.
bool WindowsConsoleBackend::TakeEvents(const console_cells::Events& events) {
  inputEnded_ = inputEnded_ || events.ended;
  // A new buffer size shows what the painter cannot know, as a resized terminal does.
  if (events.resized) painter_.Invalidate();
  for (const ConsoleKeyEvent& event : events.keys) TakeKey(event);
  return events.taken > 0;
}

// Each repetition of a held key is a key of its own.
void WindowsConsoleBackend::TakeKey(const ConsoleKeyEvent& event) {
  const std::optional<DecodedKey> key = KeyTextOf(event);
  if (!key) return;
  for (int repeat = std::max<int>(event.repeatCount, 1); repeat > 0; --repeat) {
    keys_.push_back(*key);
  }
}

}  // namespace fdbutil
