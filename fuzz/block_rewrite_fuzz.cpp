/*
 * Hands each input that libFuzzer makes to CheckBlockRewrite, whose fault text Enforce turns into
 * a crash.
 */
#include <cstddef>
#include <cstdint>

#include "enforce.h"
#include "support/fuzz/block_rewrite_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fdbutil::fuzz::Enforce(fdbutil::fuzz::CheckBlockRewrite({data, size}));
}
