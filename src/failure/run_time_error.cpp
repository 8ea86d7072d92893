#include "failure/run_time_error.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "failure/run_state.h"

namespace fdbutil {
namespace {

// A code without its message does not build, whatever the warning flags of the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr std::optional<std::string_view> FixedMessage(FailureCode code) {
  switch (code) {
    case FailureCode::kOutOfData:
      return "Out of DATA";
    case FailureCode::kIllegalFunctionCall:
      return "Illegal function call";
    case FailureCode::kOverflow:
      return "Overflow";
    case FailureCode::kOutOfMemory:
      return "Out of memory";
    case FailureCode::kDivisionByZero:
      return "Division by zero";
    case FailureCode::kOutOfStringSpace:
      return "Out of string space";
    case FailureCode::kDeviceTimeout:
      return "Device timeout";
    case FailureCode::kDeviceFault:
      return "Device fault";
    case FailureCode::kOutOfPaper:
      return "Out of paper";
    case FailureCode::kDeviceIoError:
      return "Device I/O error";
    case FailureCode::kDiskFull:
      return "Disk full";
    case FailureCode::kBadRecordNumber:
      return "Bad record number";
    case FailureCode::kTooManyFiles:
      return "Too many files";
    case FailureCode::kDeviceUnavailable:
      return "Device unavailable";
    case FailureCode::kPermissionDenied:
      return "Permission denied";
    case FailureCode::kDiskNotReady:
      return "Disk not ready";
    case FailureCode::kDiskMediaError:
      return "Disk-media error";
    case FailureCode::kPathFileAccessError:
      return "Path/File access error";
    case FailureCode::kPathNotFound:
      return "Path not found";
  }
  return std::nullopt;  // a number that names no code
}
#pragma GCC diagnostic pop

constexpr std::string_view kModuleName = "VORN-S  ";

std::string Hex4(unsigned value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
  return digits;
}

// Before the top of the program takes over there is no screen to keep in step, and no
// terminal to give back. A single write is all the report gets: a failure this early has
// nowhere better to go, and the exit status still carries the code.
[[noreturn]] void EndWithoutProgram(std::string_view reportLine) {
  [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, reportLine.data(), reportLine.size());
  RunState& run = Run();
  run.openFiles.ReleaseAll();
  std::exit(run.ExitStatus());
}

FailureEnd installedEnd = EndWithoutProgram;

[[noreturn]] void Report(FailureCode code, CodeLocation where) {
  Run().failureCode = code;
  const ReportText line = ReportLine(code, where);
  installedEnd(line.View());
  EndWithoutProgram(line.View());  // not reached: an end never returns
}

}  // namespace

std::string_view MessageText(FailureCode code) {
  return FixedMessage(code).value_or("Unprintable error");
}

std::string AddressText(CodeLocation where) {
  return Hex4(where.Segment()) + ":" + Hex4(where.Offset());
}

// The address has nine characters, which a text holds without memory of its own.
ReportText ReportLine(FailureCode code, CodeLocation where) {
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

void InstallFailureEnd(FailureEnd end) {
  installedEnd = end;
}

void Raise(FailureCode code, CodeLocation where) {
  Run().fileFault = {};
  Report(code, where);
}

void Raise(FailureCode code, const FileFault& fault, CodeLocation where) {
  Run().fileFault.Keep(fault);
  Report(code, where);
}

}  // namespace fdbutil
