#pragma once
// The kinds of error that the failure policy (os/error_mapping.cpp) tells apart. Each system
// sorts its own error numbers into them, in its one table (os/linux/, os/windows/).

#include <optional>

#include "failure/failure_code.h"

namespace fdbutil::error_kinds {

// A hard error of the device, which fails any operation the same way.
std::optional<FailureCode> DeviceFailure(int error);
// Another program holds the file in a way that excludes us.
bool SharingConflict(int error);
// The medium takes no writes.
bool WriteProtected(int error);
// The name, or a folder on its way, is not there.
bool MissingPath(int error);
// No room for a new entry in the folder, or for more data.
bool NoRoomForEntry(int error);
bool NoRoomForData(int error);
// A position that the file cannot have.
bool CannotPosition(int error);
// A symbolic link where an open follows none.
bool RefusedLink(int error);

}  // namespace fdbutil::error_kinds
