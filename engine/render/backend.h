#pragma once
// The interface between the renderer and a drawing backend (GL or null). Internal to
// engine/render: nothing outside the module includes this.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/ui_draw.h"

namespace engine::render::detail {

struct MeshDraw {
  const Mesh* mesh = nullptr;
  int subMesh = 0;
  const Material* material = nullptr;
  Mat4 model{1};
  float viewDepth = 0;  // distance along the camera's forward, for sorting blended draws
};

/// Camera-space immediate geometry (particles, lines): triangles or lines in world space.
struct ImmediateVertex {
  Vec3 position;
  Vec2 uv;
  Color32 color;
};
struct ImmediateBatch {
  enum class Kind { Triangles, Lines } kind = Kind::Triangles;
  BlendMode blend = BlendMode::Alpha;
  std::shared_ptr<Texture> texture;  // nullptr: white
  bool depthTest = true;
  std::vector<ImmediateVertex> vertices;
};

struct LightState {
  Vec3 direction{0, -1, 0};  // world direction the light travels
  Color color = Color::white();
  float intensity = 1;
  Color ambientSky{0.55f, 0.6f, 0.7f, 1};
  Color ambientGround{0.35f, 0.3f, 0.28f, 1};
};

struct CameraPass {
  Mat4 view{1}, projection{1};
  Vec3 position{0};
  PixelRect viewport;               // in target pixels
  RenderTexture* target = nullptr;  // nullptr: the screen
  bool clearColor = true, clearDepth = true;
  Color background = Color::black();
  LightState light;
  std::vector<MeshDraw> opaque;   // sorted by queue
  std::vector<MeshDraw> blended;  // sorted by queue, then back to front
  std::vector<ImmediateBatch> immediate;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual bool drawsPixels() const = 0;

  virtual void uploadTexture(Texture& texture) = 0;
  virtual void releaseTexture(uint64_t id) = 0;
  virtual void releaseMesh(uint64_t id) = 0;
  virtual void readRenderTexture(RenderTexture& texture) = 0;

  /// How the next frames draw the cameras that target the screen: at `renderScale` of the
  /// screen's pixels, with `samples` multisampling (0 = none). The null backend ignores it.
  virtual void setQuality(float renderScale, int samples) {
    (void)renderScale;
    (void)samples;
  }
  /// A frame of `width` x `height` screen pixels.
  virtual void beginFrame(int width, int height) = 0;
  virtual void drawPass(const CameraPass& pass) = 0;
  virtual void drawUi(const UiDrawList& list) = 0;
  /// Shows the frame (copies it to the window's framebuffer).
  virtual void endFrame() = 0;
  /// The last finished frame as an RGBA8 texture (rows bottom-up), or nullptr.
  virtual std::shared_ptr<Texture> readFrame() = 0;
};

Backend& backend();
void setBackend(std::unique_ptr<Backend> backend);
std::unique_ptr<Backend> makeNullBackend();
/// The GL backend, or why not: no GL context is current or the shaders fail.
Result<std::unique_ptr<Backend>> makeGlBackend();

}  // namespace engine::render::detail
