#include "conversion/block_preview.h"

#include "run/run_state.h"

namespace fdbutil {

// A missing database is named at the end of the run, as one that a pass creates is.
void BlockPreview::Open(std::string_view name, Block& buffer, CodeLocation where) {
  found_ = file_.OpenToRead(name, buffer, where);
  if (!found_) CurrentRun().NoteMissingDatabase(name, false);
  buffer_ = &buffer;
  atEnd_ = false;
}

std::int64_t BlockPreview::Length(CodeLocation where) {
  return found_ ? file_.Length(where) : 0;
}

void BlockPreview::ReadBlock(std::int32_t number, CodeLocation where) {
  if (!found_) {
    buffer_->fill(0);
    atEnd_ = true;
    return;
  }
  file_.ReadBlock(number, where);
  atEnd_ = file_.AtEnd();
}

void BlockPreview::Close(CodeLocation where) {
  if (found_) file_.Close(where);
  buffer_ = nullptr;
}

}  // namespace fdbutil
