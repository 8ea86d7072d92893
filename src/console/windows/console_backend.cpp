#include "console/console_backend.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

#include "console/cell_painter.h"
#include "console/console_keys.h"
#include "console/direct_output.h"
#include "console/key_decoder.h"
#include "os/signals.h"
#include "os/terminal.h"
#include "os/windows/console_cells.h"

namespace fdbutil {
namespace {

// Writes the block into the window.
void WriteBlock(NativeHandle output, const console_cells::Window& window, const CellBlock& block) {
  console_cells::WriteCells(output, window.top + block.row - 1, window.left + block.column - 1,
                            block.rows, block.columns, block.cells);
}

}  // namespace

// On a console of cells: the screen painted into the console's window cell by cell, and the
// console's key events turned into PC key texts. The console's buffer keeps the size it has:
// the screen is painted at the top-left of the window, as far as it fits.
struct ConsoleBackend::Parts {
  explicit Parts(const ConsoleStreams& streams) : streams(streams) {}

  void PlaceCursor(const Screen& screen) const;
  void TakeInput();
  bool TakeEvents(const console_cells::Events& events);
  void TakeKey(const ConsoleKeyEvent& event);

  ConsoleStreams streams;
  CellPainter painter;
  std::optional<DirectOutput> direct;
  // Where the window stood in the buffer at the last paint: a window scrolled elsewhere shows
  // other cells.
  int paintedTop = 0;
  int paintedLeft = 0;
  std::deque<DecodedKey> keys;
  bool inputEnded = false;
};

// The console takes every glyph as Unicode and sends keys as events: the setup of a terminal
// has nothing for it.
ConsoleBackend::ConsoleBackend(const ConsoleStreams& streams, const TerminalSetup&)
    : parts_(std::make_unique<Parts>(streams)) {}

ConsoleBackend::~ConsoleBackend() = default;

void ConsoleBackend::Paint(const Screen& screen) {
  Parts& parts = *parts_;
  const NativeHandle output = parts.streams.output;
  const std::optional<console_cells::Window> window = console_cells::WindowOf(output);
  if (!window) return;
  if (window->top != parts.paintedTop || window->left != parts.paintedLeft) {
    parts.painter.Invalidate();
  }
  parts.paintedTop = window->top;
  parts.paintedLeft = window->left;
  const CellFrame frame = parts.painter.Paint(screen, window->size);
  // As on a terminal, every full repaint hides the cursor.
  if (frame.repaint) console_cells::SetCursorVisible(output, false);
  for (const CellBlock& block : frame.blocks) WriteBlock(output, *window, block);
}

void ConsoleBackend::Invalidate() {
  parts_->painter.Invalidate();
}

void ConsoleBackend::StartDirectOutput(const Screen& screen) {
  const std::optional<console_cells::Window> window =
      console_cells::WindowOf(parts_->streams.output);
  parts_->direct.emplace(screen, window ? window->size : TerminalSize{0, 0});
}

// The window's rows scroll up at its last row. A scroll moves the window's cells, so the
// window is looked up again after each one.
void ConsoleBackend::WriteDirect(const Screen& screen, std::string_view bytes) {
  const NativeHandle output = parts_->streams.output;
  DirectOutput& direct = *parts_->direct;
  std::optional<console_cells::Window> window = console_cells::WindowOf(output);
  if (!window) return;
  for (const DirectStep& step : direct.Write(screen, bytes)) {
    if (step.kind == DirectStep::Kind::kCells) {
      WriteBlock(output, *window, CellBlockOf(step.run));
      continue;
    }
    console_cells::ScrollWindowUp(output);
    window = console_cells::WindowOf(output);
    if (!window) return;
  }
  console_cells::SetCursorPosition(output, window->top + direct.CursorRow() - 1,
                                   window->left + direct.CursorColumn() - 1);
}

// Moved back up to the screen's cursor, the cursor would stand on the direct output.
void ConsoleBackend::ShowCursor(const Screen& screen, bool afterDirectOutput) {
  if (!afterDirectOutput) parts_->PlaceCursor(screen);
  console_cells::SetCursorVisible(parts_->streams.output, true);
}

// A key is complete as soon as its event has come.
std::optional<DecodedKey> ConsoleBackend::NextKey() {
  Parts& parts = *parts_;
  if (parts.keys.empty() && !parts.inputEnded) parts.TakeInput();
  if (parts.keys.empty()) return std::nullopt;
  DecodedKey key = std::move(parts.keys.front());
  parts.keys.pop_front();
  return key;
}

bool ConsoleBackend::InputEnded() const {
  return parts_->inputEnded;
}

// A wait on the console's handle never tells that the console has gone: after a quiet
// second, a read that waits for a moment looks.
void ConsoleBackend::AwaitKey() {
  constexpr int kQuietMilliseconds = 1000;
  Parts& parts = *parts_;
  if (!parts.keys.empty() || parts.inputEnded) return;
  if (terminal::WaitReadable(parts.streams.input, kQuietMilliseconds, SignalWakeHandle()) ==
      terminal::Wait::kTimedOut) {
    parts.TakeEvents(console_cells::AwaitEventBriefly(parts.streams.input));
  }
}

// A Ctrl-C that came as an event was typed too.
void ConsoleBackend::DiscardTypedKeys() {
  terminal::DiscardInput(parts_->streams.input);
  static_cast<void>(TakeConsoleInterrupt());
  parts_->keys.clear();
}

void ConsoleBackend::Parts::PlaceCursor(const Screen& screen) const {
  const std::optional<console_cells::Window> window = console_cells::WindowOf(streams.output);
  if (!window) return;
  if (const std::optional<CursorCell> cursor = CursorCellOf(screen, window->size)) {
    console_cells::SetCursorPosition(streams.output, window->top + cursor->row - 1,
                                     window->left + cursor->column - 1);
  }
}

// Ctrl-C that the console sent as an event comes first: it was typed before anything that is
// still waiting could be read. The events are taken one at a time up to the first that gives
// a key, so that the keys typed ahead of it stay in the console's buffer: the shell that
// started the program reads those that the program does not take.
void ConsoleBackend::Parts::TakeInput() {
  constexpr unsigned char kCtrlC = 0x03;
  if (TakeConsoleInterrupt()) keys.push_back(CharacterKey(kCtrlC));
  while (keys.empty() && !inputEnded &&
         TakeEvents(console_cells::TakeWaitingEvents(streams.input, 1))) {
  }
}

// False when there was none to take.
bool ConsoleBackend::Parts::TakeEvents(const console_cells::Events& events) {
  inputEnded = inputEnded || events.ended;
  // A new buffer size shows what the painter cannot know, as a resized terminal does.
  if (events.resized) painter.Invalidate();
  for (const ConsoleKeyEvent& event : events.keys) TakeKey(event);
  return events.taken > 0;
}

// Each repetition of a held key is a key of its own.
void ConsoleBackend::Parts::TakeKey(const ConsoleKeyEvent& event) {
  const std::optional<DecodedKey> key = KeyTextOf(event);
  if (!key) return;
  for (int repeat = std::max<int>(event.repeatCount, 1); repeat > 0; --repeat) {
    keys.push_back(*key);
  }
}

}  // namespace fdbutil
