#include "os/linux/character_sets.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>

namespace fdbutil {

// The C locale is put back at once, so that nothing else of the program depends on the
// user's.
std::optional<LocaleSet> CharacterSetOfLocale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return std::nullopt;
  LocaleSet set{nl_langinfo(CODESET), MB_CUR_MAX == 1};
  std::setlocale(LC_CTYPE, "C");
  return set;
}

CharacterConversion::CharacterConversion(const std::string& to, const std::string& from)
    : handle_(iconv_open(to.c_str(), from.c_str())) {}

CharacterConversion::~CharacterConversion() {
  if (Usable()) iconv_close(handle_);
}

// iconv_open tells its failure by this one value.
bool CharacterConversion::Usable() const {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the value is no address that is ever used.
  return handle_ != reinterpret_cast<iconv_t>(-1);
}

std::optional<std::string> CharacterConversion::Convert(std::string in) {
  if (!Usable()) return std::nullopt;
  iconv(handle_, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* inAt = in.data();
  char* outAt = out;
  std::size_t inLeft = in.size();
  std::size_t outLeft = sizeof out;
  // A count above 0 means characters replaced by something else: not exact either.
  if (iconv(handle_, &inAt, &inLeft, &outAt, &outLeft) != 0 || inLeft != 0) return std::nullopt;
  if (iconv(handle_, nullptr, nullptr, &outAt, &outLeft) != 0) return std::nullopt;
  return std::string(out, outAt);
}

}  // namespace fdbutil
