#include "os/character_sets.h"

namespace fdbutil {

// The Windows console takes Unicode whatever its code page: there is no locale's set to
// follow, and no set needs converting into.
std::optional<LocaleSet> CharacterSetOfLocale() {
  return std::nullopt;
}

CharacterConversion::CharacterConversion(const std::string&, const std::string&)
    : handle_(nullptr) {}

CharacterConversion::~CharacterConversion() = default;

bool CharacterConversion::Usable() const {
  return handle_ != nullptr;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the POSIX one converts in place.
std::optional<std::string> CharacterConversion::Convert(std::string) {
  return std::nullopt;
}

}  // namespace fdbutil
