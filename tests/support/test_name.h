#pragma once

// Words for the names of table rows: a test name holds only letters, digits and underscores.

#include <cctype>
#include <string>
#include <string_view>

namespace fdbutil {

// `text` with every byte but a letter or a digit made an underscore: "ISO-8859-1" gives
// "ISO_8859_1".
inline std::string NameSafe(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

// A number as a name shows it, a minus sign spelt out: -1 gives "Minus1".
inline std::string NumberName(int number) {
  const long long wide = number;  // the lowest int has no positive counterpart as an int
  return wide < 0 ? "Minus" + std::to_string(-wide) : std::to_string(wide);
}

}  // namespace fdbutil
