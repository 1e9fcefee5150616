/*
 * Holds the screen's size, density and safe insets as process-wide values that the platform sets
 * and layout code reads. The setters force sizes to at least 1 and insets to at least 0, and
 * safeArea() works out its rectangle afresh on each call, so a resize needs no further update.
 */
#include "engine/core/screen.h"

#include <algorithm>
#include <charconv>

namespace engine::Screen {

namespace {
int g_width = 720;
int g_height = 1280;
float g_dpi = 326;
SafeInsets g_insets;
}  // namespace

int width() { return g_width; }
int height() { return g_height; }
void setSize(int width, int height) {
  g_width = width > 0 ? width : 1;
  g_height = height > 0 ? height : 1;
}
float dpi() { return g_dpi; }
void setDpi(float dpi) { g_dpi = dpi; }

SafeInsets safeInsets() { return g_insets; }
void setSafeInsets(SafeInsets insets) {
  g_insets = {std::max(insets.left, 0), std::max(insets.top, 0), std::max(insets.right, 0), std::max(insets.bottom, 0)};
}

Rect safeArea() {
  // Insets wider than the screen leave an empty rectangle at the left (or bottom) inset, clamped
  // to the screen, rather than a negative size.
  const int x = std::min(g_insets.left, g_width);
  // On a 720 by 1280 screen with top 90 and bottom 60, this gives y = 60 and a height of 1130.
  const int y = std::min(g_insets.bottom, g_height);
  const int w = std::max(g_width - g_insets.left - g_insets.right, 0);
  const int h = std::max(g_height - g_insets.top - g_insets.bottom, 0);
  return {float(x), float(y), float(w), float(h)};
}

Result<SafeInsets> parseSafeInsets(std::string_view text) {
  int values[4] = {};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    // The last number takes the rest of the text, so a fifth value leaves a comma in it and fails
    // the check below.
    const size_t end = i < 3 ? text.find(',', at) : text.size();
    if (end == std::string_view::npos) break;
    const std::string_view part = text.substr(at, end - at);
    auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
    // from_chars stops at the first character it cannot use, so the end pointer must be compared
    // to refuse text such as "12px".
    if (part.empty() || ec != std::errc() || p != part.data() + part.size() || values[i] < 0 || values[i] > 8192) break;
    at = end + 1;
    if (i == 3) return SafeInsets{values[0], values[1], values[2], values[3]};
  }
  return Error{"the safe area takes LEFT,TOP,RIGHT,BOTTOM in whole pixels, 0 to 8192 each, not '" + std::string(text) +
               "'"};
}

}  // namespace engine::Screen
