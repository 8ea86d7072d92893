#pragma once
// Text between the program's UTF-8 and the UTF-16 that the Windows calls take and give.

#include <string>
#include <string_view>

namespace fdbutil {

// Bytes that are no UTF-8 become U+FFFD, as the system converts them.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace fdbutil
