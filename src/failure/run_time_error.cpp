#include "failure/run_time_error.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "console/text_console.h"
#include "failure/run_state.h"
#include "program/end_program.h"

namespace fdbutil {
namespace {

struct Message {
  int code;
  std::string_view text;
};

constexpr std::array kMessages = {
    Message{4, "Out of DATA"},        Message{5, "Illegal function call"},
    Message{6, "Overflow"},           Message{7, "Out of memory"},
    Message{11, "Division by zero"},  Message{14, "Out of string space"},
    Message{24, "Device timeout"},    Message{25, "Device fault"},
    Message{27, "Out of paper"},      Message{57, "Device I/O error"},
    Message{61, "Disk full"},         Message{63, "Bad record number"},
    Message{67, "Too many files"},    Message{68, "Device unavailable"},
    Message{70, "Permission denied"}, Message{71, "Disk not ready"},
    Message{72, "Disk-media error"},  Message{75, "Path/File access error"},
    Message{76, "Path not found"},
};

constexpr std::string_view kModuleName = "VORN-S  ";

std::string Hex4(unsigned value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
  return digits;
}

}  // namespace

std::string_view MessageText(int code) {
  for (const Message& m : kMessages) {
    if (m.code == code) return m.text;
  }
  return "Unprintable error";
}

std::string AddressText(CodeLocation where) {
  return Hex4(where.Segment()) + ":" + Hex4(where.Offset());
}

void ReportText::Append(std::string_view text) {
  const std::size_t taken = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.begin(), taken, bytes_.begin() + size_);
  size_ += taken;
}

// The address has nine characters, which a text holds without memory of its own.
ReportText ReportLine(int code, CodeLocation where) {
  ReportText line;
  line.Append("\r\n");
  line.Append(MessageText(code));
  line.Append(" in module ");
  line.Append(kModuleName);
  line.Append(" at address ");
  line.Append(AddressText(where));
  line.Append("\r\n");
  return line;
}

void Raise(FailureCode code, CodeLocation where) {
  RunState& run = Run();
  run.failureCode = static_cast<std::uint16_t>(code);
  const ReportText line = ReportLine(run.failureCode, where);
  if (run.console != nullptr) {
    run.console->WriteDirect(line.View());
  } else {
    // Before the console exists there is no screen to keep in step; a lost report is
    // accepted, as on the original system.
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, line.View().data(), line.View().size());
  }
  EndProgram();
}

}  // namespace fdbutil
