#pragma once
// The renderer: a frame service that draws every enabled camera (by depth) with the enabled
// mesh renderers, particles, lines and debug lines in its culling mask, then the UI draw list
// over everything.
//
// Backends: the null backend (the default: headless runs and tests; everything is gathered as
// data and counted, nothing is drawn) and the GL backend (needs a current GL 3.3 core or GL ES
// 3.0 context). Choose one at start, before textures are uploaded.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/runtime.h"
#include "engine/render/fwd.h"
#include "engine/render/light.h"
#include "engine/render/quality.h"
#include "engine/render/texture.h"

namespace engine::render {

/// What the last frame drew (the same on both backends).
struct FrameStats {
  int cameras = 0;
  int meshDraws = 0;  // sub-mesh draws, particle and line draws included
  int triangles = 0;
  int particles = 0;
  int lines = 0;  // line renderers drawn
  int debugLines = 0;
  int uiCommands = 0;
  int uiTriangles = 0;
};

class Renderer : public Service {
 public:
  /// The current runtime's renderer (made on first use).
  static Renderer& get();

  RenderSettings settings;
  const FrameStats& lastFrame() const { return stats_; }

  ServiceOrder order() const override { return {ServicePhase::Render, 0}; }
  void onRender() override;

  // Registration (components call these when they are enabled / disabled).
  void add(MeshRenderer* r);
  void remove(MeshRenderer* r);
  void add(Camera* c);
  void remove(Camera* c);
  void add(Light* l);
  void remove(Light* l);
  void add(ParticleSystem* p);
  void remove(ParticleSystem* p);
  void add(LineRenderer* l);
  void remove(LineRenderer* l);

  /// Enabled cameras on active objects, by depth (stable for equal depths).
  std::vector<Camera*> cameras() const;
  /// Enabled particle systems on active objects (empty references skipped by the caller).
  const std::vector<Ref<ParticleSystem>>& particleSystems() const { return particles_; }
  /// The light that lights the scene, or nullptr.
  Light* mainLight() const;

  void addDebugLine(Vec3 a, Vec3 b, Color color, float duration, bool depthTest);

 private:
  // The quality level and the multisampling in force (read and set through QualitySettings).
  friend int QualitySettings::level();
  friend void QualitySettings::setLevel(int, bool);
  friend int QualitySettings::antiAliasing();
  int qualityLevel_ = QualitySettings::kDefaultLevel;
  int antiAliasing_ = 0;

  struct DebugLine {
    Vec3 a, b;
    Color color;
    double until;
    bool depthTest;
  };
  std::vector<Ref<MeshRenderer>> meshRenderers_;
  std::vector<Ref<Camera>> cameras_;
  std::vector<Ref<Light>> lights_;
  std::vector<Ref<ParticleSystem>> particles_;
  std::vector<Ref<LineRenderer>> lines_;
  std::vector<DebugLine> debugLines_;
  FrameStats stats_;

  // Working lists of the frame (renderer.cpp), kept so a steady frame allocates nothing.
  struct Scratch;
  struct ScratchDeleter {
    void operator()(Scratch* s) const;
  };
  std::unique_ptr<Scratch, ScratchDeleter> scratch_;
  void sortedCameras(std::vector<Camera*>& out) const;
};

/// Draw nothing (the default).
void useNullBackend();
// The GL backend: useGlBackend() in engine/render/gl/gl.h (library engine_render_gl).
/// "null" or "gl".
const char* backendName();
/// With the null backend, whether frames are still gathered (draw lists, UI quads, stats). On
/// by default, so tests can look at what would be drawn; a headless game run turns it off and
/// spends nothing on frames nobody sees.
void setGatherWithoutBackend(bool gather);
/// While held, no frame is gathered or drawn on any backend (a headless run that only needs its
/// last frame for a screenshot draws just that one).
void holdDrawing(bool hold);
/// True when this frame's drawing is wanted: a real backend, or gathering on the null one.
bool framesWanted();
/// The last drawn frame as RGBA8 (rows bottom-up), or nullptr on the null backend.
std::shared_ptr<Texture> readLastFrame();

}  // namespace engine::render
