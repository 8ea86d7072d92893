#pragma once
// What went wrong with which file, for the line that the end of the program writes beside the
// failure report.

#include <string_view>

#include "failure/fixed_text.h"

namespace fdbutil {

// The file that a failure concerns and why: the system's error number, whose own text is the
// reason, or where no error number says it, a short reason of the program's own.
struct FileFault {
  std::string_view file;
  int error = 0;
  std::string_view reason;
};

// The file fault of the failure being reported, copied into storage of its own: keeping it
// needs no memory, so that a failure to allocate can keep one too. A name or a reason longer
// than any the program gives is cut.
class KeptFileFault {
 public:
  void Keep(const FileFault& fault) {
    *this = {};
    file_.Append(fault.file);
    error_ = fault.error;
    reason_.Append(fault.reason);
    kept_ = true;
  }
  // Nothing kept: the failure concerns no file, or none has been reported.
  bool Empty() const { return !kept_; }
  std::string_view File() const { return file_.View(); }
  int Error() const { return error_; }
  std::string_view Reason() const { return reason_.View(); }

 private:
  FixedText<256> file_;  // a name in a folder has at most 255 bytes
  int error_ = 0;
  FixedText<320> reason_;
  bool kept_ = false;
};

}  // namespace fdbutil
