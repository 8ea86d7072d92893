#pragma once
// The fuzz check of the key decoder's promises, on byte streams cut and paused at random.

#include <cstdint>
#include <span>
#include <string>

namespace fdbutil::fuzz {

// Feeds the input to a KeyDecoder as the fuzzer lays it out and checks the promises that the
// console relies on. Empty when they all hold, else what went wrong.
//
// The first byte picks the form. Even: a raw byte stream, decoded as UTF-8, Latin-1 or
// GB18030 (the first byte's higher bits divided by 3 leave 0, 1 or 2), cut into pieces by
// control bytes
// (low 5 bits the length of the piece that follows, bit 6 a long silence before it, top bit a
// quiet pause after it). Odd: one well-formed CSI or SS3 sequence built from the input, fed
// in fuzzer-chosen pieces (low 3 bits of a control byte the length, top bit a quiet pause).
std::string CheckKeyDecoder(std::span<const std::uint8_t> input);

}  // namespace fdbutil::fuzz
