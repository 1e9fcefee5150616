// The null backend: accepts everything, draws nothing. Textures count as uploaded at once.
#include "engine/render/backend.h"

namespace engine::render::detail {
namespace {
// Lets the renderer run its frame sequence with no graphics device, since its frame and drawing
// calls do nothing. The name "null" matters: the renderer compares against it to decide whether
// frames are wanted. readFrame returns null because there are no pixels to read.
class NullBackend final : public Backend {
 public:
  const char* name() const override { return "null"; }
  bool drawsPixels() const override { return false; }
  void uploadTexture(Texture& texture) override { texture.clearDirty(); }
  void releaseTexture(uint64_t) override {}
  void releaseMesh(uint64_t) override {}
  void readRenderTexture(RenderTexture&) override {}
  void beginFrame(int, int) override {}
  void drawPass(const CameraPass&) override {}
  void drawUi(const UiDrawList&) override {}
  void endFrame() override {}
  std::shared_ptr<Texture> readFrame() override { return nullptr; }
};
}  // namespace

std::unique_ptr<Backend> makeNullBackend() { return std::make_unique<NullBackend>(); }
}  // namespace engine::render::detail
