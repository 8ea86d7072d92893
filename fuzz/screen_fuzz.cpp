/*
 * Hands each input that libFuzzer makes to CheckScreen, whose fault text Enforce turns into a
 * crash.
 */
#include <cstddef>
#include <cstdint>

#include "enforce.h"
#include "support/fuzz/screen_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fdbutil::fuzz::Enforce(fdbutil::fuzz::CheckScreen({data, size}));
}
