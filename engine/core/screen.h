#pragma once
// The screen (window drawable) size in pixels; headless runs keep the default portrait size.
// The safe area is the part of the screen clear of a notch, rounded corners and system bars:
// the platform sets its insets where it reports them, and `--safe-area L,T,R,B` simulates a
// phone's in a window or headless. Without either the safe area is the whole screen.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/math/math.h"

namespace engine::Screen {

int width();
int height();
/// Set by the platform when the window opens or is resized.
void setSize(int width, int height);
float dpi();
void setDpi(float dpi);

/// Pixels kept clear at each edge of the screen.
struct SafeInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const SafeInsets&, const SafeInsets&) = default;
};
SafeInsets safeInsets();
/// Negative insets read as 0.
void setSafeInsets(SafeInsets insets);
/// The safe rectangle in pixels, origin at the bottom left: x = left, y = bottom, and the rest of
/// the screen after the four insets (never negative in size, however large the insets).
Rect safeArea();
/// Reads "L,T,R,B" (whole pixels, 0 to 8192 each); an error for any other text.
Result<SafeInsets> parseSafeInsets(std::string_view text);

}  // namespace engine::Screen
