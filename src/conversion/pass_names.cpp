#include "conversion/pass_names.h"

#include <span>

namespace fdbutil {
namespace {

PassNames* innermostPass = nullptr;

}  // namespace

PassNames::PassNames(std::initializer_list<std::string_view> names) : outer_(innermostPass) {
  const FolderNames listed = NamesInFolder(".", std::span(names.begin(), names.size()));
  for (const std::string_view name : names) {
    found_.emplace_back(std::string(name), FindInListing(listed, name));
  }
  innermostPass = this;
}

PassNames::~PassNames() {
  innermostPass = outer_;
}

const NameInFolder* PassNames::Found(std::string_view name) {
  if (innermostPass == nullptr) return nullptr;
  for (const auto& [wanted, found] : innermostPass->found_) {
    if (wanted == name) return &found;
  }
  return nullptr;
}

void PassNames::FoundAgain(std::string_view name, const NameInFolder& found) {
  if (innermostPass == nullptr) return;
  for (auto& [wanted, kept] : innermostPass->found_) {
    if (wanted == name) kept = found;
  }
}

}  // namespace fdbutil
