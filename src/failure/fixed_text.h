#pragma once
// A text in storage of its own, for what a failure must build or keep without memory.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace fdbutil {

// A text of at most `Capacity` bytes that needs no memory of its own, so that the report of
// an allocation failure cannot fail the same way. What does not fit is left off.
template <std::size_t Capacity>
class FixedText {
 public:
  void Append(std::string_view text) {
    const std::size_t taken = std::min(text.size(), bytes_.size() - size_);
    std::copy_n(text.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += taken;
  }
  std::string_view View() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, Capacity> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace fdbutil
