#pragma once
// Key texts as the key tests write them, and as a failure message shows them.

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace fdbutil::key_texts {

inline DecodedKey Char(int code) {
  return CharacterKey(static_cast<unsigned char>(code));
}
inline DecodedKey Scan(int code) {
  return ScanKey(static_cast<unsigned char>(code));
}
inline const DecodedKey kDropped = DroppedKey();

// Readable in a failure message: "dropped", or the codes of the key text.
inline std::string Describe(const DecodedKey& key) {
  if (key.kind == DecodedKey::Kind::kDropped) return "dropped";
  std::string codes;
  for (const char c : key.text) codes += " " + std::to_string(static_cast<unsigned char>(c));
  return "{" + codes + " }";
}

inline std::vector<std::string> Describe(const std::vector<DecodedKey>& keys) {
  std::vector<std::string> described;
  described.reserve(keys.size());
  for (const DecodedKey& key : keys) described.push_back(Describe(key));
  return described;
}

}  // namespace fdbutil::key_texts
