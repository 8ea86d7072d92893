#pragma once
// The numbered failure codes, the one type that the report, the exit status and the error
// mapping share, and their messages.

#include <cstdint>
#include <string_view>

namespace fdbutil {

// The numbered failure codes that the program reports; the number is also the exit status.
// Each has its fixed message in failure_code.cpp, which the compiler checks.
enum class FailureCode : std::uint8_t {
  kOutOfData = 4,
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kBadRecordNumber = 63,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The fixed message of a failure code; "Unprintable error" for a number that names no code.
std::string_view MessageText(FailureCode code);

}  // namespace fdbutil
