/*
 * Turns a byte stream into a grid of cells and compares that grid with the screen model. Play
 * joins new bytes to the unfinished rest of the last call and hands each escape or glyph to its
 * consumer, which returns how far to advance, or 0 to wait for more. Complete sequences then
 * change the cursor, the pen, the pending wrap and the cells, the state that glyphs and line feeds
 * also use. Bad input is recorded and skipped, so playing goes on after it. DifferencesFromScreen
 * reads the finished grid against the colours and glyphs that ExpectedTerminalCell derives.
 */
#include "support/virtual_terminal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "console/cp437.h"

namespace fdbutil {
namespace {

constexpr char kEscape = '\x1b';

bool IsParameterByte(char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool IsFinalByte(char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The numbers of a parameter list such as "12;40"; an empty field is nothing.
std::optional<std::vector<std::optional<int>>> SplitNumbers(std::string_view parameters) {
  std::vector<std::optional<int>> numbers;
  // Adds one field per round, so even an empty list gives one empty number and the result is never
  // empty: MoveCursor relies on that for at(0). "5;" gives 5 and nothing.
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    const std::string_view field = parameters.substr(0, end);
    if (field.empty()) {
      numbers.emplace_back();
    } else {
      int value = 0;
      const auto [last, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      // The whole field must be a number that fits an int: "?25" stops at the question mark and an
      // overlong number fails, and either one rejects the whole list.
      if (error != std::errc() || last != field.data() + field.size()) return std::nullopt;
      numbers.emplace_back(value);
    }
    if (end == parameters.size()) return numbers;
    parameters.remove_prefix(end + 1);
  }
}

// The length of a UTF-8 sequence from its first byte, 0 for a byte that cannot start one.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms and 0x80 to 0xBF only continue a sequence, so
  // they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::string Describe(const TerminalCell& cell) {
  std::ostringstream text;
  text << "U+" << std::hex << std::uppercase << static_cast<unsigned>(cell.glyph) << std::dec
       << " fg " << cell.foreground << " bg " << cell.background << (cell.blink ? " blink" : "");
  return text.str();
}

}  // namespace

// Negative sizes become 0 before the cells are counted; this needs rows_ and columns_ declared
// ahead of cells_, since members are initialized in declaration order.
VirtualTerminal::VirtualTerminal(int rows, int columns)
    : rows_(std::max(rows, 0)),
      columns_(std::max(columns, 0)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)) {}

void VirtualTerminal::Play(std::string_view bytes) {
  unfinished_.append(bytes);
  // A view into unfinished_, so nothing called from the loop may change that string.
  std::string_view rest = unfinished_;
  while (!rest.empty()) {
    const char byte = rest.front();
    std::size_t used = 1;
    if (byte == kEscape) {
      used = ConsumeEscape(rest);
    } else if (byte == '\r') {
      cursorColumn_ = 1;
      // Without this, a glyph after a full row and a carriage return would wrap to the next row
      // instead of overwriting column 1.
      pendingWrap_ = false;
    } else if (byte == '\n') {
      LineFeed();
    } else if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
      Error("control byte " + std::to_string(static_cast<unsigned char>(byte)));
    } else {
      used = ConsumeGlyph(rest);
    }
    if (used == 0) break;
    rest.remove_prefix(used);
  }
  // The rest is copied into a new string first because it points into the one being replaced.
  unfinished_ = std::string(rest);
}

const TerminalCell& VirtualTerminal::At(int row, int column) const {
  return cells_[CellIndex(row, column)];
}

// A cell outside the grid is a mistake of the caller, also one column past a row's end, which
// would otherwise name the first cell of the next row.
std::size_t VirtualTerminal::CellIndex(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) +
                            " outside the terminal");
  }
  return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
         static_cast<std::size_t>(column - 1);
}

std::u32string VirtualTerminal::RowGlyphs(int row) const {
  std::u32string glyphs;
  for (int column = 1; column <= columns_; ++column) glyphs.push_back(At(row, column).glyph);
  return glyphs;
}

// Only the counters restart; the cells, cursor, pen and recorded errors stay.
void VirtualTerminal::ResetCounters() {
  glyphsWritten_ = 0;
  cursorMoves_ = 0;
  sgrCount_ = 0;
  erases_ = 0;
  scrolls_ = 0;
}

std::size_t VirtualTerminal::ConsumeEscape(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] != '[') {
    Error("escape not followed by [");
    return 2;
  }
  std::size_t end = 2;
  while (end < bytes.size() && IsParameterByte(bytes[end])) ++end;
  // Parameters ran to the end of the bytes, as in Esc "[3;": nothing is used, and the sequence is
  // scanned again from its escape once more bytes arrive.
  if (end == bytes.size()) return 0;
  if (!IsFinalByte(bytes[end])) {
    Error("malformed control sequence");
    // The offending byte is dropped together with the sequence.
    return end + 1;
  }
  ControlSequence(bytes.substr(2, end - 2), bytes[end]);
  return end + 1;
}

std::size_t VirtualTerminal::ConsumeGlyph(std::string_view bytes) {
  const std::size_t length = Utf8Length(static_cast<unsigned char>(bytes[0]));
  if (length == 0) {
    Error("byte that cannot start UTF-8");
    return 1;
  }
  // A broken sequence is reported as soon as it shows, an unfinished one waits.
  for (std::size_t i = 1; i < std::min(length, bytes.size()); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      Error("broken UTF-8 sequence");
      // The byte that broke the sequence is not used up, so it is played on its own next: 0xE2
      // followed by "A" records an error and then writes the A.
      return i;
    }
  }
  if (bytes.size() < length) return 0;
  static constexpr std::array<unsigned char, 5> kLeadMask = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The mask keeps the payload bits of the lead byte, and each continuation byte adds six more: E2
  // 95 94 goes from 0x2 to 0x95 to 0x2554.
  char32_t glyph = static_cast<unsigned char>(bytes[0]) & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) {
    glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  PutGlyph(glyph);
  return length;
}

void VirtualTerminal::ControlSequence(std::string_view parameters, char final) {
  if (final == 'H' || final == 'f') {
    MoveCursor(parameters);
  } else if (final == 'J' && parameters == "2") {
    // Erasing leaves the cursor and a pending wrap as they were.
    for (TerminalCell& cell : cells_)
      cell = TerminalCell{U' ', pen_.foreground, pen_.background, pen_.blink};
    ++erases_;
  } else if (final == 'm') {
    SelectGraphicRendition(parameters);
  } else if ((final == 'h' || final == 'l') && parameters == "?25") {
    cursorVisible_ = final == 'h';
  } else {
    Error("unknown control sequence " + std::string(parameters) + final);
  }
}

void VirtualTerminal::SelectGraphicRendition(std::string_view parameters) {
  ++sgrCount_;
  const auto numbers = SplitNumbers(parameters);
  if (!numbers) return Error("malformed SGR " + std::string(parameters));
  for (const std::optional<int>& number : *numbers) {
    // An empty field counts as 0, so a sequence without parameters resets the pen. Numbers apply
    // from left to right, and an unknown one does not stop those after it.
    const int value = number.value_or(0);
    if (value == 0) {
      pen_ = TerminalCell{};
    } else if (value == 5 || value == 25) {
      pen_.blink = value == 5;
    } else if ((value >= 30 && value <= 37) || value == 39 || (value >= 90 && value <= 97)) {
      pen_.foreground = value;
    } else if ((value >= 40 && value <= 47) || value == 49) {
      pen_.background = value;
    } else {
      Error("unknown SGR parameter " + std::to_string(value));
    }
  }
}

void VirtualTerminal::MoveCursor(std::string_view parameters) {
  ++cursorMoves_;
  const auto numbers = SplitNumbers(parameters);
  if (!numbers || numbers->size() > 2)
    return Error("malformed cursor move " + std::string(parameters));
  // Missing numbers mean 1, so a bare H goes to the top left; an explicit 0 stays 0 and is refused
  // below.
  const int row = numbers->at(0).value_or(1);
  const int column = numbers->size() > 1 ? numbers->at(1).value_or(1) : 1;
  // A refused move keeps the old position and any pending wrap, though it has been counted
  // already.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    return Error("cursor move outside the terminal to " + std::to_string(row) + ";" +
                 std::to_string(column));
  }
  cursorRow_ = row;
  cursorColumn_ = column;
  pendingWrap_ = false;
}

void VirtualTerminal::PutGlyph(char32_t glyph) {
  if (rows_ == 0 || columns_ == 0) return Error("glyph on a terminal without cells");
  // The wrap put off by the last column happens now, and scrolls if the cursor is on the bottom
  // row.
  if (pendingWrap_) {
    cursorColumn_ = 1;
    LineFeed();
  }
  TerminalCell& cell = cells_[CellIndex(cursorRow_, cursorColumn_)];
  // Takes over colours and blink; the glyph copied along with them is replaced at once.
  cell = pen_;
  cell.glyph = glyph;
  ++glyphsWritten_;
  if (cursorColumn_ == columns_) {
    pendingWrap_ = true;
  } else {
    ++cursorColumn_;
  }
}

// Moves down without touching the column, or scrolls when the cursor is already on the bottom row.
void VirtualTerminal::LineFeed() {
  pendingWrap_ = false;
  if (cursorRow_ < rows_) {
    ++cursorRow_;
    return;
  }
  ++scrolls_;
  // Without rows there are no cells, and the iterators below would run past the end.
  if (rows_ == 0) return;
  // The top row rotates to the bottom and the others move up by one; the fill then blanks the old
  // top row in the pen's colours.
  std::rotate(cells_.begin(), cells_.begin() + columns_, cells_.end());
  std::fill(cells_.end() - columns_, cells_.end(),
            TerminalCell{U' ', pen_.foreground, pen_.background, pen_.blink});
}

void VirtualTerminal::Error(std::string message) {
  errors_.push_back(std::move(message));
}

TerminalCell ExpectedTerminalCell(const Cell& cell) {
  // ANSI colour of each PC colour: black, blue, green, cyan, red, magenta, brown, light grey.
  static constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};
  // The low four bits are the foreground, the next three the background and the top bit is blink.
  // Attribute 0x9E has foreground 14, bright brown, so 90 + 3 = 93; background 1, so 40 + 4 = 44;
  // and it blinks.
  const int foreground = cell.attribute & 0x0F;
  const int background = (cell.attribute >> 4) & 0x07;
  return TerminalCell{
      .glyph = kCp437ToUnicode[cell.code],
      .foreground = (foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 0x07],
      .background = 40 + kAnsiColour[background],
      .blink = (cell.attribute & 0x80) != 0,
  };
}

std::vector<std::string> DifferencesFromScreen(const VirtualTerminal& terminal,
                                               const Screen& screen) {
  std::vector<std::string> differences;
  // Only the overlap is compared, so a terminal smaller or larger than the screen reads no cell
  // outside either.
  const int rows = std::min(terminal.rows(), Screen::kRows);
  const int columns = std::min(terminal.columns(), Screen::kColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const TerminalCell expected = ExpectedTerminalCell(screen.At(row, column));
      const TerminalCell& shown = terminal.At(row, column);
      if (shown == expected) continue;
      differences.push_back("row " + std::to_string(row) + " column " + std::to_string(column) +
                            ": shows " + Describe(shown) + ", expected " + Describe(expected));
    }
  }
  return differences;
}

}  // namespace fdbutil
