/*
 * Every setText() is also kept in g_text, even while system functions are installed, so text() can
 * fall back to it when the getter returns an empty string.
 */
#include "engine/core/clipboard.h"

namespace engine::clipboard {
namespace {
std::string g_text;
SetFn g_set = nullptr;
GetFn g_get = nullptr;
}  // namespace

void setText(const std::string& text) {
  g_text = text;
  if (g_set) g_set(text);
}

std::string text() {
  if (g_get) {
    std::string system = g_get();
    if (!system.empty()) return system;
  }
  return g_text;
}

void setSystem(SetFn set, GetFn get) {
  g_set = set;
  g_get = get;
}

}  // namespace engine::clipboard
