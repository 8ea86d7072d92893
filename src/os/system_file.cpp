// The parts of the file handle that only ask the handle itself, the same on every system.

#include "os/system_file.h"

#include "os/error_mapping.h"

namespace fdbutil {

// Takes an opened handle, refusing a folder: the system hands one out for reading.
SystemResult SystemFile::Adopt(NativeHandle handle) {
  handle_ = handle;
  return Adopt(handle, Status());
}

SystemResult SystemFile::Adopt(NativeHandle handle, const FileStatus& status) {
  handle_ = handle;
  kind_ = status.kind;
  identity_ = status.identity;
  lengthAtOpen_ = status.size;
  linksAtOpen_ = status.links;
  if (status.error == 0 && status.kind != FileKind::kDirectory) return {handle, 0};
  static_cast<void>(Close());
  return {kNoHandle, status.error != 0 ? status.error : FolderRefusedError()};
}

bool SystemFile::SameFileAs(std::string_view name) const {
  const FileStatus status = StatusOf(name);
  return status.error == 0 && status.identity == identity_;
}

// The file is regular and empty: only its identity and its names are to be learnt.
void SystemFile::TakeNew(NativeHandle handle) {
  handle_ = handle;
  mode_ = OpenMode::kReadWrite;
  const FileStatus status = Status();
  kind_ = FileKind::kRegular;
  identity_ = status.identity;
  lengthAtOpen_ = 0;
  linksAtOpen_ = status.links;
}

}  // namespace fdbutil
