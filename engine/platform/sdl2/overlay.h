#pragma once
// The developer overlay's side of the SDL platform (internal to engine/platform): Dear ImGui
// drawn over the finished frame with its SDL2 and OpenGL3 back ends, and the record of real
// frame times it shows (also read by the run's report).
#include <SDL.h>

namespace engine::platform::detail {

/// The window and context the overlay draws into (made on its first shown frame), or nothing.
void overlayAttach(SDL_Window* window, SDL_GLContext context, bool desktopGl);
void overlayDetach();
/// F3 toggles the overlay; while it shows, it sees every event. True when the game should not
/// (the pointer is over the overlay).
bool overlayTakes(const SDL_Event& event);
/// Draws the overlay into the frame just rendered, when it shows (nothing otherwise).
void overlayDraw();
/// One real frame interval (shown frame to shown frame), in seconds.
void recordFrameTime(double seconds);

}  // namespace engine::platform::detail
