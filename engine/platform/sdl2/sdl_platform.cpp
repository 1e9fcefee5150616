/*
 * Opens a window or a hidden offscreen surface with SDL2, gives it a GL context, and turns SDL
 * events into queued engine input. Everything hangs on one shared state record, which opening
 * fills and closing empties; a failed opening also goes through closing, so nothing half-made
 * stays behind. While open, pumping events feeds input, pause and quit to the runtime, swapping
 * draws the overlay and shows the frame, and waiting paces the loop and returns the time step.
 * Screen positions are in drawable pixels, counted from the bottom left.
 */
#include <SDL.h>
#include <fmt/format.h>

#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/clipboard.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/platform/sdl2/overlay.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/image_file.h"
#include "engine/render/renderer.h"

namespace engine::platform {

namespace {

// The platform's only state. A null window means closed, and isOpen, pumpEvents and swap go by
// that alone.
struct State {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // True only when the driver accepted a swap interval of 1; waitFrame then leaves the pacing to
  // the swap.
  bool vsync = false;
  bool quit = false;
  // Drawable sizes are in pixels and window sizes in points; they differ on high-density displays.
  int drawableW = 0, drawableH = 0, windowW = 0, windowH = 0;
  std::unordered_map<SDL_FingerID, int> fingers;
  // Open controllers by instance id. The handles are owned here and closed on removal or in
  // close().
  std::unordered_map<SDL_JoystickID, SDL_GameController*> controllers;
  // Set by waitFrame, while lastSwap is set by swap; each means nothing until its flag is true.
  std::chrono::steady_clock::time_point lastFrame{};
  bool haveLastFrame = false;
  std::chrono::steady_clock::time_point lastSwap{};
  bool haveLastSwap = false;
};
State g;

#ifdef __EMSCRIPTEN__
constexpr bool kBrowser = true;
#else
constexpr bool kBrowser = false;
#endif

void updateSizes() {
  SDL_GetWindowSize(g.window, &g.windowW, &g.windowH);
  SDL_GL_GetDrawableSize(g.window, &g.drawableW, &g.drawableH);
  // A size of zero is not passed on, so Screen never gets an empty size from here.
  if (g.drawableW > 0 && g.drawableH > 0) Screen::setSize(g.drawableW, g.drawableH);
}

// Window points -> drawable pixels with the origin at the bottom left.
Vec2 toScreen(int x, int y) {
  // With an 800x600 window on a 1600x1200 drawable both factors are 2, so the point (100, 50)
  // becomes (200, 1200 - 100) = (200, 1100).
  const float sx = g.windowW > 0 ? float(g.drawableW) / float(g.windowW) : 1.0f;
  const float sy = g.windowH > 0 ? float(g.drawableH) / float(g.windowH) : 1.0f;
  return {float(x) * sx, float(g.drawableH) - float(y) * sy};
}

// SDL gives finger positions as fractions of the window from the top left, so no window size is
// needed: (0.25, 0.25) on 1600x1200 becomes (400, 900).
Vec2 fingerToScreen(float nx, float ny) { return {nx * float(g.drawableW), (1.0f - ny) * float(g.drawableH)}; }

// Maps SDL's finger id to a small index, or returns -1 for an unknown finger when `create` is
// false.
int fingerIndex(SDL_FingerID id, bool create) {
  if (auto it = g.fingers.find(id); it != g.fingers.end()) return it->second;
  if (!create) return -1;
  // The smallest free index, so fingers read 0, 1, 2 ... like on a phone.
  int index = 0;
  // Tries 0, 1, 2 ... against every index in use. With 0 and 2 held, 0 is taken and 1 is free, so
  // the new finger gets 1. The break comes before the increment, so `index` is the free one.
  for (bool taken = true; taken; ++index) {
    taken = false;
    for (auto& [k, v] : g.fingers)
      if (v == index) taken = true;
    if (!taken) break;
  }
  g.fingers[id] = index;
  return index;
}

// Lets the space key and a controller's A button act as a tap in the middle of the drawable.
void tapCentre() {
  input::Event e;
  e.kind = input::Event::Kind::Tap;
  e.position = {g.drawableW * 0.5f, g.drawableH * 0.5f};
  input::queue(e);
}

void setPaused(bool paused) {
  if (Runtime::exists()) Runtime::current().setApplicationPaused(paused);
}

// Mesa's GL drivers (loaded by the GL library when a context is made) keep process-wide caches
// they never free, and go when the last context does: the next context loads them and sets up
// their shader compiler again, and LeakSanitizer reports their caches as leaks that no
// suppression can name (the code that made them is gone). Each driver loaded is kept until the
// process ends instead.
void keepGlDriversLoaded() {
#if defined(__linux__)
  // Names are copied during the walk and used after it. The callback is a plain C function pointer
  // and cannot capture, so the vector travels through the `void*` argument.
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so") || name.find("/libgallium") != std::string_view::npos)
          static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        // Zero continues the walk; any other value would end it at this object.
        return 0;
      },
      &drivers);
  // Outside the walk, which holds the loader's lock: an already loaded object becomes undeletable.
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

bool makeContext(bool es, std::string* why) {
  // Clears what an earlier attempt set, so each try starts from SDL's defaults.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  g.context = SDL_GL_CreateContext(g.window);
  if (!g.context) {
    *why = SDL_GetError();
    return false;
  }
  return true;
}

Result<> open(const WindowOptions& o, bool offscreen) {
  // `why` is a finished string before close() runs, so SDL's error text is captured before the
  // teardown can change it.
  auto fail = [&](std::string why) -> Error {
    log::error("Platform: {}", why);
    close();
    return Error{std::move(why)};
  };
  if (g.window) close();
  // SDL picks its video driver during initialisation, so the hint has to come first.
  if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail(fmt::format("no video: {}", SDL_GetError()));
  // The result is not checked: a window without controller support is still usable.
  if (!offscreen) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.resizable && !offscreen) flags |= SDL_WINDOW_RESIZABLE;
  if (offscreen) flags |= SDL_WINDOW_HIDDEN;
  // Attributes must be set before the window exists for the pixel format to follow them.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  g.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(o.width, 1),
                              std::max(o.height, 1), flags);
  if (!g.window) return fail(fmt::format("cannot open a window: {}", SDL_GetError()));
  std::string whyCore, whyEs;
  // ES is tried only after core has failed, and the error then carries both reasons.
  if (!makeContext(false, &whyCore) && !makeContext(true, &whyEs))
    return fail(fmt::format("no GL 3.3 core ({}) nor GL ES 3.0 ({}) context", whyCore, whyEs));
  SDL_GL_MakeCurrent(g.window, g.context);
  keepGlDriversLoaded();
  // A refused interval leaves vsync false, and waitFrame then paces by the clock instead.
  g.vsync = o.vsync && !offscreen && SDL_GL_SetSwapInterval(1) == 0;
  if (!g.vsync) SDL_GL_SetSwapInterval(0);
  updateSizes();
  // Needs the context made current above, since the backend works through it.
  if (auto gl = render::useGlBackend(); !gl) return fail("GL backend: " + gl.error());
  if (Runtime::exists()) input::setMousePresent(!offscreen);
  detail::overlayAttach(g.window, g.context, render::gl::isDesktopGl());
  g.quit = false;
  // Makes the first waitFrame return 0 and the first swap record nothing, so time spent closed
  // never counts as a frame.
  g.haveLastFrame = false;
  g.haveLastSwap = false;
  clipboard::setSystem([](const std::string& text) { SDL_SetClipboardText(text.c_str()); },
                       [] {
                         if (!SDL_HasClipboardText()) return std::string();
                         // SDL hands over an allocated string: it is copied first, then released
                         // with SDL_free.
                         char* text = SDL_GetClipboardText();
                         std::string out = text ? text : "";
                         SDL_free(text);
                         return out;
                       });
  return {};
}

}  // namespace

Result<> openWindow(const WindowOptions& options) { return open(options, false); }

Result<> openOffscreen(int width, int height) {
  WindowOptions o;
  o.width = width;
  o.height = height;
  o.resizable = false;
  o.vsync = false;
  return open(o, true);
}

bool isOpen() { return g.window != nullptr; }

// Also cleans up after an opening that failed midway, hence the null checks on the context and
// window. The clipboard hooks go first because they call SDL.
void close() {
  clipboard::setSystem(nullptr, nullptr);
  // The backend and the overlay let go of their GL objects while the context still exists.
  detail::overlayDetach();
  render::useNullBackend();
  for (auto& [id, c] : g.controllers) SDL_GameControllerClose(c);
  g.controllers.clear();
  g.fingers.clear();
  if (g.context) SDL_GL_DeleteContext(g.context);
  if (g.window) SDL_DestroyWindow(g.window);
  g.context = nullptr;
  g.window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

// Drains SDL's queue and returns false when the loop should end: no window, a quit event, or a
// quit requested through the runtime. g.quit stays set until the next opening.
bool pumpEvents() {
  if (!g.window) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (detail::overlayTakes(e)) continue;
    input::Event in;
    switch (e.type) {
      case SDL_QUIT:
        g.quit = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            updateSizes();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
          case SDL_WINDOWEVENT_MINIMIZED:
            setPaused(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
          case SDL_WINDOWEVENT_RESTORED:
            setPaused(false);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            g.quit = true;
            break;
          default:
            break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Touches also arrive as synthetic mouse events; the finger events carry them already.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        in.kind = e.type == SDL_MOUSEBUTTONDOWN ? input::Event::Kind::PointerDown : input::Event::Kind::PointerUp;
        in.position = toScreen(e.button.x, e.button.y);
        input::queue(in);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        in.kind = input::Event::Kind::PointerMove;
        in.position = toScreen(e.motion.x, e.motion.y);
        input::queue(in);
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        in.kind = input::Event::Kind::Wheel;
        // A flipped wheel reports the opposite sign, so it is negated to give one direction on all
        // systems.
        in.wheel = float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
        input::queue(in);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only a finger going down gets an index; a move or lift of an unknown finger yields -1
        // and is dropped.
        const int id = fingerIndex(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) break;
        in.kind = e.type == SDL_FINGERDOWN ? input::Event::Kind::TouchDown
                  : e.type == SDL_FINGERUP ? input::Event::Kind::TouchUp
                                           : input::Event::Kind::TouchMove;
        in.id = id;
        in.position = fingerToScreen(e.tfinger.x, e.tfinger.y);
        input::queue(in);
        // Freed only after the event has taken its index, so the next finger down can reuse it.
        if (e.type == SDL_FINGERUP) g.fingers.erase(e.tfinger.fingerId);
        break;
      }
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        // Space goes on to the key test as well, so one press queues a Tap and then a Key with id
        // 32.
        if (e.key.keysym.sym == SDLK_SPACE) tapCentre();
        // Letters, digits and the few named keys arrive as their ASCII codes (SDL's keycodes).
        if (e.key.keysym.sym > 0 && e.key.keysym.sym < 128) {
          in.kind = input::Event::Kind::Key;
          in.id = int(e.key.keysym.sym);
          input::queue(in);
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // Here `which` is a device index, but on removal it is an instance id, so the map is keyed
        // by instance id.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
          g.controllers[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = g.controllers.find(e.cdevice.which); it != g.controllers.end()) {
          SDL_GameControllerClose(it->second);
          g.controllers.erase(it);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) tapCentre();
        break;
      default:
        break;
    }
  }
  // Quit passes both ways: a closed window tells the runtime, and the runtime's own request ends
  // the loop below.
  if (Runtime::exists() && g.quit) Runtime::current().requestQuit();
  const bool quitting = g.quit || (Runtime::exists() && Runtime::current().quitRequested());
  return !quitting;
}

void swap() {
  if (!g.window) return;
  detail::overlayDraw();
  SDL_GL_SwapWindow(g.window);
  // Frame times from one shown frame to the next: what a player sees, headless screenshots too.
  const auto now = std::chrono::steady_clock::now();
  // Measured after the swap returns, so any wait for vsync is part of the interval.
  if (g.haveLastSwap) detail::recordFrameTime(std::chrono::duration<double>(now - g.lastSwap).count());
  g.lastSwap = now;
  g.haveLastSwap = true;
}

// Returns the seconds since the previous call, wait included, or 0 on the first call after
// opening.
double waitFrame() {
  using clock = std::chrono::steady_clock;
  // Without a runtime, or with a target of zero or less, there is no waiting.
  const int fps = Runtime::exists() ? Time::targetFrameRate() : -1;
  // In a browser the page's animation frames pace the loop; waiting here would only block it.
  const bool paced = g.vsync || kBrowser;
  if (g.haveLastFrame && fps > 0 && !paced) {
    // At 60 fps the frame is due 16.67 ms after the last call returned. The loop sleeps in 1 ms
    // steps until about 2 ms remain, then yields. A late frame is not made up for, as the next
    // deadline counts from its actual end.
    const auto due =
        g.lastFrame + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps));
    // Sleep most of the way, then spin briefly: sleeps overshoot by up to a millisecond.
    while (clock::now() + std::chrono::milliseconds(2) < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (clock::now() < due) std::this_thread::yield();
  }
  const auto now = clock::now();
  const double dt = g.haveLastFrame ? std::chrono::duration<double>(now - g.lastFrame).count() : 0.0;
  g.lastFrame = now;
  g.haveLastFrame = true;
  return dt;
}

Result<> saveScreenshot(const std::filesystem::path& path) {
  auto fail = [&](std::string why) -> Error {
    log::error("Screenshot {}: {}", path.string(), why);
    return Error{std::move(why)};
  };
  // Works on the last frame drawn, so a frame must have been rendered through the GL backend
  // first.
  auto frame = render::readLastFrame();
  if (!frame) return fail("no frame has been drawn with GL");
  auto png = encodePng(*frame);
  if (png.empty()) return fail("PNG encoding failed");
  // Into the folder named, which must exist: no folder is made.
  if (auto written = files::writeAtomic(path, png); !written) return fail(written.error());
  return {};
}

void setClipboardText(const std::string& text) { clipboard::setText(text); }

std::string clipboardText() { return clipboard::text(); }

std::string glDescription() {
  // glGetString needs a context, so without one the description is empty.
  if (!g.context) return {};
  return fmt::format("{} ({})", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

}  // namespace engine::platform
