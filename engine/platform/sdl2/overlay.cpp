/*
 * Draws the developer overlay over the finished frame and keeps the frame time statistics it
 * shows. Attaching a window resets the statistics; recordFrameTime then feeds them whether or not
 * the overlay is visible. ImGui is started by the first overlayDraw that finds the overlay
 * visible, and stays up until overlayDetach. Events pass through overlayTakes, which handles F3
 * and tells the caller which ones the overlay keeps. Visibility, added panels and the selected
 * object live in globals that outlast a window.
 */
#include "engine/platform/sdl2/overlay.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/line_renderer.h"
#include "engine/render/renderer.h"

namespace engine::platform {

namespace {

// Every frame interval of the run in 0.1 ms bins (the last bin takes everything above 500 ms),
// so percentiles need no list of frames; and the last few hundred for the graph.
constexpr int kBins = 5001;
constexpr double kBinMs = 0.1;
constexpr int kRecent = 600;

// A ring buffer sits beside the bins: next is the slot to be written next, and filled grows to
// kRecent and stays there, after which each new frame replaces the oldest.
struct FrameRecord {
  std::array<uint32_t, kBins> bins{};
  uint64_t count = 0;
  std::array<float, kRecent> recentMs{};
  int next = 0, filled = 0;
};
FrameRecord g_frames;

// Walks the bins until the running count reaches the wanted rank, then returns the middle of that
// bin. Adding 0.999999 before truncation rounds the rank up: the median of 3 frames gives 1.5 +
// 0.999999, so rank 2. If that frame lies in bin 167 the result is 16.75 ms. With no frames the
// result is 0.
double percentileMs(double fraction) {
  if (g_frames.count == 0) return 0;
  const uint64_t rank = std::max<uint64_t>(1, uint64_t(fraction * double(g_frames.count) + 0.999999));
  uint64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    seen += g_frames.bins[size_t(i)];
    if (seen >= rank) return (i + 0.5) * kBinMs;
  }
  return (kBins - 0.5) * kBinMs;
}

struct Overlay {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool desktopGl = false;
  bool visible = false;
  bool ready = false;  // ImGui made for this window
  // Set when ImGui could not be started, so that later frames do not retry and log again;
  // attaching a window clears it.
  bool failed = false;
};
Overlay g_overlay;
std::vector<std::function<void()>> g_panels;
Ref<GameObject> g_selected;

// Phase timing follows the overlay's visibility, and without a runtime the call does nothing.
void setTiming(bool on) {
  if (Runtime::exists()) Runtime::current().setPhaseTiming(on);
}

// Starts ImGui on first need and returns whether it can be used. Calls after a success return at
// once.
bool makeReady() {
  Overlay& o = g_overlay;
  if (o.ready) return true;
  if (o.failed || !o.window) return false;
#ifndef __EMSCRIPTEN__
  // Debian's ImGui is built for desktop GL; the browser build compiles its own for WebGL 2.
  if (!o.desktopGl) {
    log::warning("Overlay: needs a desktop GL context (the GL ES fallback has none)");
    o.failed = true;
    return false;
  }
#endif
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written next to the game
  io.FontGlobalScale = 1.5f;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().Alpha = 0.92f;
  if (!ImGui_ImplSDL2_InitForOpenGL(o.window, o.context) ||
      !ImGui_ImplOpenGL3_Init(o.desktopGl ? "#version 330 core" : "#version 300 es")) {
    log::warning("Overlay: the ImGui back ends did not start");
    ImGui::DestroyContext();
    o.failed = true;
    return false;
  }
  o.ready = true;
  return true;
}

void objectTree(GameObject* g, int depth) {
  const bool active = g->activeInHierarchy();
  if (!active) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1));
  const auto& children = g->transform()->children();
  // Every node uses the same label id, "object", so the pointer pushed here is what tells them
  // apart. Objects with equal names stay separate, and renaming one does not fold its node.
  ImGui::PushID(g);
  if (depth == 0) ImGui::SetNextItemOpen(true, ImGuiCond_Once);  // roots show their parts at first
  const ImGuiTreeNodeFlags flags =
      ImGuiTreeNodeFlags_OpenOnArrow | (g_selected.get() == g ? ImGuiTreeNodeFlags_Selected : ImGuiTreeNodeFlags_None);
  const bool open =
      ImGui::TreeNodeEx("object", flags, "%s%s", g->name().c_str(), g->activeSelf() ? "" : "  (inactive)");
  // A click on the arrow only opens or closes the node, while one on the rest of the row selects
  // the object.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) g_selected = g;  // the inspector shows it
  // Popped before the components and children are listed, so the grey covers this row only; each
  // child decides its own colour.
  if (!active) ImGui::PopStyleColor();
  if (open) {
    for (Component* c : g->allComponents()) {
      const auto* type = c->componentType();
      const std::string name = type ? std::string(type->name) : "Component";
      ImGui::BulletText("%s%s", name.c_str(), c->enabled() ? "" : "  (disabled)");
    }
    for (Transform* child : children) objectTree(child->gameObject(), depth + 1);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

// Must run between ImGui::NewFrame and ImGui::Render.
void panel() {
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(560, 820), ImGuiCond_FirstUseEver);
  ImGui::Begin("Developer overlay (F3)");
  const FrameTimes ft = frameTimes();
  float recentSum = 0;
  std::array<float, kRecent> graph{};
  const int n = g_frames.filled;
  for (int i = 0; i < n; ++i) {
    // Copies the ring out oldest first. With 600 frames held and next at 5, i = 0 reads slot 5,
    // the oldest, and i = 599 reads slot 4, the newest. Adding kRecent keeps the index from going
    // negative when next is smaller than n.
    graph[size_t(i)] = g_frames.recentMs[size_t((g_frames.next - n + i + kRecent) % kRecent)];
    recentSum += graph[size_t(i)];
  }
  // The rate shown comes from the mean interval: 600 frames taking 12000 ms give 20 ms and 50 fps.
  // Both read 0 before the first frame.
  const float meanMs = n ? recentSum / float(n) : 0;
  ImGui::Text("%.1f fps  (%.2f ms a frame over the last %d frames)", meanMs > 0 ? 1000.0f / meanMs : 0.0f, meanMs, n);
  ImGui::Text("whole run: median %.1f ms, p95 %.1f ms, %llu frames", ft.medianMs, ft.p95Ms,
              static_cast<unsigned long long>(ft.frames));
  ImGui::PlotLines("##frames", graph.data(), n, 0, "frame time, ms (0 - 100)", 0.0f, 100.0f,
                   ImVec2(ImGui::GetContentRegionAvail().x, 90));

  if (Runtime::exists()) {
    const FrameTiming& t = Runtime::current().lastFrameTiming();
    if (ImGui::BeginTable("phases", 2, ImGuiTableFlags_RowBg)) {
      double total = 0;
      for (int i = 0; i < FrameTiming::kPhases; ++i) {
        total += t.seconds[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(FrameTiming::kNames[i]);
        ImGui::TableNextColumn();
        ImGui::Text("%7.3f ms", t.seconds[i] * 1000);
      }
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted("frame (CPU)");
      ImGui::TableNextColumn();
      ImGui::Text("%7.3f ms", total * 1000);
      ImGui::EndTable();
    }
    const render::FrameStats& s = render::Renderer::get().lastFrame();
    ImGui::Text("draws %d, triangles %d, UI triangles %d", s.meshDraws, s.triangles, s.uiTriangles);
    bool markers = Debug::markersShown();
    // The checkbox edits a local copy, so the setting is written only in a frame where it was
    // clicked.
    if (ImGui::Checkbox("markers", &markers)) Debug::setMarkersShown(markers);
    ImGui::Separator();
    ImGui::Text("scene '%s', %zu objects", Runtime::current().activeSceneName().c_str(),
                Runtime::current().objectCount());
    if (ImGui::BeginChild("tree")) {
      for (GameObject* root : Runtime::current().roots())
        if (root) objectTree(root, 0);
    }
    // ImGui wants EndChild whatever BeginChild returned, unlike EndTable above, which is called
    // only after BeginTable returned true.
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace

FrameTimes frameTimes() { return {g_frames.count, percentileMs(0.5), percentileMs(0.95)}; }

void setOverlayVisible(bool visible) {
  g_overlay.visible = visible;
  setTiming(visible);
}
bool overlayVisible() { return g_overlay.visible; }
void addOverlayPanel(std::function<void()> draw) { g_panels.push_back(std::move(draw)); }
GameObject* overlaySelection() { return g_selected.get(); }
void setOverlaySelection(GameObject* object) { g_selected = object; }

namespace detail {

void recordFrameTime(double seconds) {
  const double ms = seconds * 1000;
  // Intervals are truncated to their bin: 16.75 ms goes to bin 167, and 700 ms is clamped to bin
  // 5000, the last. The ring below keeps the unclamped value.
  const int bin = std::clamp(int(ms / kBinMs), 0, kBins - 1);
  ++g_frames.bins[size_t(bin)];
  ++g_frames.count;
  g_frames.recentMs[size_t(g_frames.next)] = float(ms);
  g_frames.next = (g_frames.next + 1) % kRecent;
  g_frames.filled = std::min(g_frames.filled + 1, kRecent);
}

// Any earlier window is detached first, because the ImGui back ends are bound to the window and
// context they were started with. Visibility is left as it was, so an overlay asked for before the
// window opened appears with its first frame.
void overlayAttach(SDL_Window* window, SDL_GLContext context, bool desktopGl) {
  overlayDetach();
  g_overlay.window = window;
  g_overlay.context = context;
  g_overlay.desktopGl = desktopGl;
  g_overlay.failed = false;
  g_frames = {};
}

// May be called when nothing is attached. The back ends go before the ImGui context that holds
// their state, and the GL one deletes GL objects, so the GL context must still be current here.
void overlayDetach() {
  Overlay& o = g_overlay;
  if (o.ready) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    o.ready = false;
  }
  o.window = nullptr;
  o.context = nullptr;
}

// Returns true when the event should go no further. Repeats are ignored for F3, otherwise holding
// the key would flicker the overlay.
bool overlayTakes(const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F3) {
    setOverlayVisible(!g_overlay.visible);
    return true;
  }
  if (!g_overlay.visible || !g_overlay.ready) return false;
  // ImGui sees every event that gets here, but only mouse events over its windows or in use by
  // them are kept from the game; key presses reach both.
  ImGui_ImplSDL2_ProcessEvent(&e);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION ||
                       e.type == SDL_MOUSEWHEEL;
  return pointer && io.WantCaptureMouse;
}

void overlayDraw() {
  if (!g_overlay.visible || !makeReady()) return;
  setTiming(true);  // a runtime made after the overlay was asked for
  // The renderer leaves its own frame buffer bound after showing it: draw there, so screenshots
  // have the overlay too, then show that frame again.
  GLint frame = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frame);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(g_overlay.window, &w, &h);
  // The back ends supply display size, input and time, so they must run before ImGui::NewFrame.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  panel();
  for (const auto& draw : g_panels) draw();
  ImGui::Render();
  // Bound again after the panels have run, so the overlay lands in the renderer's frame whatever
  // they left bound.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(frame));
  glViewport(0, 0, w, h);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // Zero is the window's own buffer, where the overlay is already in place. Otherwise the frame is
  // copied to the window pixel for pixel and then bound again, leaving the binding as it was
  // found.
  if (frame != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(frame));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(frame));
  }
}

}  // namespace detail
}  // namespace engine::platform
