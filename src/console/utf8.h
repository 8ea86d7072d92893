#pragma once
// The rules of a valid UTF-8 sequence, shared by the keys that a terminal sends and the texts
// from outside that the program shows.

#include <cstddef>
#include <utility>

namespace fdbutil {

// The length of the sequence that `lead` begins, 0 for a continuation byte or a lead that only
// overlong or too large forms use.
std::size_t Utf8Length(unsigned char lead);

// The range of the byte at `index` (1 and up) of the sequence that `lead` begins: the byte
// after the lead keeps out overlong forms, surrogates and code points above U+10FFFF; later
// bytes are plain continuation bytes.
std::pair<unsigned char, unsigned char> Utf8ContinuationRange(unsigned char lead,
                                                              std::size_t index);

}  // namespace fdbutil
