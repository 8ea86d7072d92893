#pragma once
// The names of the pass's files, found in one listing of the folder when the pass starts.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/folder_names.h"

namespace fdbutil {

// The names of the pass's files as the folder held them when the pass started, found in one
// listing of the folder, for as long as it lives: every file of those names opened meanwhile
// takes its name from here (FoundName), so that the notes of a pass, however many, cost no
// further listing. A name that was missing stays the name given, under which its file is
// then created and found again. A file that is gone by its open is found anew in a listing of
// its own, which the rest of the pass keeps. In a folder that cannot be listed each name is
// looked up by itself, in the two spellings that a copy from DOS has (FindByName).
class PassNames {
 public:
  explicit PassNames(std::initializer_list<std::string_view> names);
  PassNames(const PassNames&) = delete;
  PassNames& operator=(const PassNames&) = delete;
  ~PassNames();

  // What the innermost pass found for `name`, nothing when no pass looked for it.
  static const NameInFolder* Found(std::string_view name);
  // What a listing made since found for `name`, which the innermost pass keeps from now on
  // when it looked for that name.
  static void FoundAgain(std::string_view name, const NameInFolder& found);

 private:
  std::vector<std::pair<std::string, NameInFolder>> found_;
  PassNames* outer_;
};

}  // namespace fdbutil
