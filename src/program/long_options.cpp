/*
 * Scans the table once: a full name returns alone, dropping prefix matches gathered before it; an
 * empty name begins every option.
 */
#include "program/long_options.h"

namespace fdbutil {

std::vector<std::size_t> MatchingLongOptions(std::string_view given,
                                             std::span<const LongOption> options) {
  std::vector<std::size_t> begun;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].name == given) return {i};
    if (options[i].name.starts_with(given)) begun.push_back(i);
  }
  return begun;
}

}  // namespace fdbutil
