#pragma once
// The window, its GL context and the event pump (SDL2 underneath; no SDL header leaks out).
//
// A typical loop:
//   platform::openWindow();                    // or openOffscreen() for headless screenshots
//   while (platform::pumpEvents()) {           // false once the user quits
//     runtime.frame(platform::waitFrame());    // real seconds since the previous frame
//     platform::swap();
//   }
//   platform::close();
//
// Opening selects the GL render backend; closing returns to the null backend. Events become
// engine input: the mouse is the first touch (y flipped so the origin is bottom left), touches
// keep their fingers, Space and a controller's A button tap the screen centre. Losing focus or
// minimising pauses the application; closing the window requests quit.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/fwd.h"
#include "engine/core/result.h"

namespace engine::platform {

struct WindowOptions {
  std::string title = "Crankset";
  int width = 720;  // pixels (portrait by default)
  int height = 1280;
  bool resizable = true;
  bool vsync = true;
};

/// Opens the window with a GL 3.3 core context (GL ES 3.0 when core is not available), makes
/// it current and selects the GL backend. Fails, saying why, when that fails (nothing stays
/// open then).
Result<> openWindow(const WindowOptions& options = {});
/// The same without a visible window, through SDL's offscreen driver (Mesa llvmpipe): for
/// screenshots and render tests where there is no display.
Result<> openOffscreen(int width = 720, int height = 1280);
bool isOpen();
/// Closes the window and context (and selects the null backend). Safe when nothing is open.
void close();

/// Handles pending window events and queues their input. False once quitting was requested
/// (window closed, or Runtime::requestQuit).
bool pumpEvents();
/// Shows the frame just drawn.
void swap();
/// Seconds of real time since the previous call (0 on the first), after sleeping as long as
/// needed to keep frames no shorter than 1 / Time::targetFrameRate() when vsync does not.
double waitFrame();

/// Writes the last drawn frame as a PNG file, atomically, into a folder that must exist (none is
/// made). Fails when nothing was drawn or the file cannot be written (also logged).
Result<> saveScreenshot(const std::filesystem::path& path);

/// The GL version and renderer text, for logs and reports ("" when closed).
std::string glDescription();

/// The developer overlay (Dear ImGui over the frame; F3 toggles it in a window): frames per
/// second, a graph of recent frame times, the time of each frame phase, draw counts and the
/// scene tree with each object's components and active state. Hidden, it costs nothing.
void setOverlayVisible(bool visible);
bool overlayVisible();
/// Adds a window of its own to the overlay: `draw` runs inside the overlay's ImGui frame each
/// shown frame (never while it is hidden), after the overlay's own window.
void addOverlayPanel(std::function<void()> draw);
/// The object picked in the overlay's scene tree (nullptr when none, or once destroyed).
GameObject* overlaySelection();
void setOverlaySelection(GameObject* object);

/// Real intervals between shown frames (swap to swap) since the window opened, in milliseconds.
struct FrameTimes {
  uint64_t frames = 0;
  double medianMs = 0, p95Ms = 0;  // to 0.1 ms
};
FrameTimes frameTimes();

/// Puts text on the system clipboard. Without a window (headless, tests) the process keeps it,
/// so clipboardText() still reads it back.
void setClipboardText(const std::string& text);
/// The clipboard's text ("" when empty).
std::string clipboardText();

}  // namespace engine::platform
