#pragma once
// The engine's one name hash (32-bit FNV-1a over the UTF-8 bytes). Animator parameter and state
// names, delayed-call names and toolkit tables all use it, so a hash computed anywhere matches.
#include <cstdint>
#include <string_view>

namespace engine {

constexpr uint32_t nameHash(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) {
    h ^= uint8_t(c);
    h *= 16777619u;
  }
  return h;
}

}  // namespace engine
