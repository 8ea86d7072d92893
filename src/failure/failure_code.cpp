/*
 * Turns a failure code into the fixed text that the report line prints. MessageText asks
 * FixedMessage, whose switch answers for the named codes, and puts a general text in place of an
 * empty answer, so a caller gets a printable message whatever number the code holds.
 */
#include "failure/failure_code.h"

#include <optional>

namespace fdbutil {
namespace {

// A code without its message does not build, whatever the warning flags of the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr std::optional<std::string_view> FixedMessage(FailureCode code) {
  // Keep this without a default label: with one, -Wswitch would no longer notice an enumerator
  // that has no case.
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
  // Reached by a value cast to the type, such as 9, which the enum's underlying std::uint8_t can
  // hold.
  return std::nullopt;  // a number that names no code
}
#pragma GCC diagnostic pop

}  // namespace

// The view refers to a string literal, so it stays valid for the whole run and needs no
// allocation.
std::string_view MessageText(FailureCode code) {
  return FixedMessage(code).value_or("Unprintable error");
}

}  // namespace fdbutil
