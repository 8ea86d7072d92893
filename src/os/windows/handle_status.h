#pragma once
// What the system tells of an open file handle: the status of the file, and whether the
// handle is a symbolic link or junction opened as itself.

#include "os/native_handle.h"
#include "os/system_file.h"

namespace fdbutil {

struct HandleStatus {
  FileStatus file;
  bool reparsePoint = false;
};

// A status that holds only the system's error number.
FileStatus FailedStatus(int error);

// The status of any handle: a device or a pipe has no index, and a file on a disk is asked
// with the one call that gives everything, its volume's serial number too.
HandleStatus StatusOfHandle(NativeHandle handle);

// The same for an entry of the current folder opened as itself, which lies on the folder's
// volume. The volume's serial number, the costly part of a full status (under Wine it costs
// more than the open, the write and the close of a note together), comes from the first full
// status in the folder; the entries opened after it, while the folder stays the current one,
// are asked only what is their own.
HandleStatus StatusOfEntry(NativeHandle handle);

}  // namespace fdbutil
