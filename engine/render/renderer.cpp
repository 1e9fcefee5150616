#include "engine/render/renderer.h"

#include <algorithm>
#include <array>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/backend.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/ui_draw.h"
#include "engine/serialize/serialize.h"

namespace engine {

CRANKSET_STORED_COMPONENT(Light);

void Light::onEnable() { render::Renderer::get().add(this); }
void Light::onDisable() { render::Renderer::get().remove(this); }

RenderSettings& renderSettings() { return render::Renderer::get().settings; }

namespace render {

namespace detail {
namespace {
// Never destroyed: textures and meshes held in statics release through it during exit.
Backend*& backendSlot() {
  static Backend* slot = makeNullBackend().release();
  return slot;
}
}  // namespace

Backend& backend() { return *backendSlot(); }

void setBackend(std::unique_ptr<Backend> b) {
  delete backendSlot();
  backendSlot() = b.release();
}
}  // namespace detail

namespace {
bool g_gatherWithoutBackend = true;
bool g_holdDrawing = false;
}  // namespace

void setGatherWithoutBackend(bool gather) { g_gatherWithoutBackend = gather; }
void holdDrawing(bool hold) { g_holdDrawing = hold; }

bool framesWanted() {
  return !g_holdDrawing && (g_gatherWithoutBackend || std::string_view(detail::backend().name()) != "null");
}

void useNullBackend() {
  if (std::string_view(detail::backend().name()) != "null") detail::setBackend(detail::makeNullBackend());
}

const char* backendName() { return detail::backend().name(); }

std::shared_ptr<Texture> readLastFrame() { return detail::backend().readFrame(); }

// ---- registration ----------------------------------------------------------------------------

namespace {
template <class T>
void addUnique(std::vector<Ref<T>>& list, T* item) {
  for (const auto& r : list)
    if (r.get() == item) return;
  list.emplace_back(item);
}
template <class T>
void removeItem(std::vector<Ref<T>>& list, T* item) {
  // Erasing stale refs on the way keeps the list from growing with destroyed objects.
  std::erase_if(list, [item](const Ref<T>& r) { return r.get() == item || r.get() == nullptr; });
}
template <class T>
bool drawable(T* c) {
  return c && c->isActiveAndEnabled();
}
bool inMask(uint32_t mask, const GameObject* g) { return (mask >> (uint32_t(g->layer()) & 31u)) & 1u; }
}  // namespace

Renderer& Renderer::get() { return Runtime::current().service<Renderer>(); }

void Renderer::add(MeshRenderer* r) { addUnique(meshRenderers_, r); }
void Renderer::remove(MeshRenderer* r) { removeItem(meshRenderers_, r); }
void Renderer::add(Camera* c) { addUnique(cameras_, c); }
void Renderer::remove(Camera* c) { removeItem(cameras_, c); }
void Renderer::add(Light* l) { addUnique(lights_, l); }
void Renderer::remove(Light* l) { removeItem(lights_, l); }
void Renderer::add(ParticleSystem* p) { addUnique(particles_, p); }
void Renderer::remove(ParticleSystem* p) { removeItem(particles_, p); }
void Renderer::add(LineRenderer* l) { addUnique(lines_, l); }
void Renderer::remove(LineRenderer* l) { removeItem(lines_, l); }

void Renderer::sortedCameras(std::vector<Camera*>& out) const {
  out.clear();
  for (const auto& r : cameras_)
    if (drawable(r.get())) out.push_back(r.get());
  // Insertion sort: stable, allocates nothing, and there are only a few cameras.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t j = i; j > 0 && out[j]->depth < out[j - 1]->depth; --j) std::swap(out[j], out[j - 1]);
}

std::vector<Camera*> Renderer::cameras() const {
  std::vector<Camera*> out;
  sortedCameras(out);
  return out;
}

Light* Renderer::mainLight() const {
  for (const auto& r : lights_)
    if (drawable(r.get())) return r.get();
  return nullptr;
}

void Renderer::addDebugLine(Vec3 a, Vec3 b, Color color, float duration, bool depthTest) {
  debugLines_.push_back({a, b, color, Time::time() + std::max(duration, 0.0f), depthTest});
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {
const Material& fallbackMaterial() {
  static const Material m("lit");
  return m;
}

int triangleCount(const Mesh& mesh, int subMesh) {
  const size_t n = mesh.indices(subMesh).size();
  switch (mesh.topology(subMesh)) {
    case MeshTopology::Triangles:
      return int(n / 3);
    case MeshTopology::Quads:
      return int(n / 4 * 2);
    default:
      return 0;
  }
}

// The six planes of a view-projection's clip volume (x, y, z each within -w..w; the near plane
// taken as z >= -w holds for both depth conventions), each as (normal, offset), pointing in.
struct Frustum {
  std::array<Vec4, 6> planes;
  explicit Frustum(const Mat4& m) {
    const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
        r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  }
  /// False only when the mesh-space box, placed by `model`, lies wholly outside one plane.
  bool mayShow(const Bounds& box, const Mat4& model) const {
    const Vec3 c = transformPoint(model, box.center);
    const glm::mat3 axes(model);
    const Vec3 e =
        glm::abs(axes[0]) * box.extents.x + glm::abs(axes[1]) * box.extents.y + glm::abs(axes[2]) * box.extents.z;
    for (const Vec4& p : planes) {
      const Vec3 n(p);
      if (glm::dot(n, c) + p.w + glm::dot(glm::abs(n), e) < 0) return false;
    }
    return true;
  }
};

}  // namespace

struct Renderer::Scratch {
  struct SortKey {
    int queue;
    float depth;
    uint32_t index;
  };
  std::vector<Camera*> cameras;
  detail::CameraPass pass;
  std::vector<SortKey> keys;
  std::vector<detail::MeshDraw> sorted;

  void sortDraws(std::vector<detail::MeshDraw>& draws, bool backToFront);
};

void Renderer::ScratchDeleter::operator()(Scratch* s) const { delete s; }

// Opaque draws by queue, then front to back (near surfaces hide what lies behind them before it
// is shaded, which a software rasteriser feels most); blended ones by queue, then back to front.
// Ties keep the order of gathering, as a stable sort would, but the sort runs on small keys in
// reused lists instead of moving whole draws through a freshly allocated buffer.
void Renderer::Scratch::sortDraws(std::vector<detail::MeshDraw>& draws, bool backToFront) {
  keys.clear();
  for (size_t i = 0; i < draws.size(); ++i) {
    const detail::MeshDraw& d = draws[i];
    keys.push_back({d.material->renderQueue(), d.viewDepth, uint32_t(i)});
  }
  std::sort(keys.begin(), keys.end(), [backToFront](const SortKey& a, const SortKey& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.depth != b.depth) return backToFront ? a.depth > b.depth : a.depth < b.depth;
    return a.index < b.index;
  });
  sorted.clear();
  for (const SortKey& k : keys) sorted.push_back(draws[k.index]);
  draws.swap(sorted);
}

void Renderer::onRender() {
  UiDrawList& ui = uiDrawList();
  if (!framesWanted()) {
    ui.clear();
    stats_ = {};
    return;
  }
  detail::Backend& be = detail::backend();
  FrameStats stats;
  be.setQuality(QualitySettings::current().renderScale, antiAliasing_);
  be.beginFrame(Screen::width(), Screen::height());

  detail::LightState light;
  light.ambientSky = settings.ambientSky * settings.ambientIntensity;
  light.ambientGround = settings.ambientGround * settings.ambientIntensity;
  if (Light* l = mainLight()) {
    light.direction = l->transform()->forward();
    light.color = l->color;
    light.intensity = l->intensity;
  } else {
    light.intensity = 0;
  }

  if (!scratch_) scratch_.reset(new Scratch);
  Scratch& scratch = *scratch_;
  sortedCameras(scratch.cameras);
  for (Camera* cam : scratch.cameras) {
    // One pass reused for every camera of every frame: its lists keep their room.
    detail::CameraPass& pass = scratch.pass;
    pass.opaque.clear();
    pass.blended.clear();
    for (auto& batch : pass.immediate) batch.vertices.clear();
    pass.view = cam->worldToCameraMatrix();
    pass.projection = cam->projectionMatrix();
    pass.position = cam->transform()->position();
    pass.target = cam->targetTexture.get();
    const int tw = pass.target ? pass.target->width() : Screen::width();
    const int th = pass.target ? pass.target->height() : Screen::height();
    pass.viewport = {int(std::lround(cam->rect.x * tw)), int(std::lround(cam->rect.y * th)), cam->pixelWidth(),
                     cam->pixelHeight()};
    pass.clearColor = cam->clearFlags == CameraClearFlags::SolidColor;
    pass.clearDepth = cam->clearFlags != CameraClearFlags::Nothing;
    pass.background = cam->backgroundColor;
    pass.light = light;
    const Vec3 camForward = cam->transform()->forward();
    const uint32_t mask = cam->cullingMask;
    const Frustum frustum(pass.projection * pass.view);

    auto addDraw = [&](const Mesh& mesh, int sub, const Material* mat, const Mat4& model, Vec3 center) {
      if (mesh.indices(sub).empty()) return;
      detail::MeshDraw d{&mesh, sub, mat, model, glm::dot(center - pass.position, camForward)};
      (mat->blend == BlendMode::Opaque ? pass.opaque : pass.blended).push_back(d);
      ++stats.meshDraws;
      stats.triangles += triangleCount(mesh, sub);
    };

    for (const auto& ref : meshRenderers_) {
      MeshRenderer* r = ref.get();
      if (!drawable(r) || !inMask(mask, r->gameObject())) continue;
      MeshFilter* filter = r->meshFilter();
      if (!filter || !filter->sharedMesh()) continue;
      const Mesh& mesh = *filter->sharedMesh();
      const Mat4& model = r->transform()->localToWorldMatrix();
      if (!frustum.mayShow(mesh.bounds(), model)) continue;  // nothing of it could reach the screen
      const auto& mats = r->sharedMaterials();
      const Vec3 center = transformPoint(model, mesh.bounds().center);
      for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const Material* m = mats.empty() ? nullptr : mats[size_t(std::min<int>(s, int(mats.size()) - 1))].get();
        addDraw(mesh, s, m ? m : &fallbackMaterial(), model, center);
      }
    }

    const Mat4 viewInverse = glm::inverse(pass.view);
    const Vec3 camRight = Vec3(viewInverse[0]), camUp = Vec3(viewInverse[1]);
    // Particle and line meshes are rebuilt for each camera, so each pass is drawn before the next
    // is gathered; their draws therefore go into the pass right away.
    for (const auto& ref : particles_) {
      ParticleSystem* p = ref.get();
      if (!drawable(p) || !inMask(mask, p->gameObject()) || p->particleCount() == 0) continue;
      stats.particles += p->particleCount();
      const Mesh& quads = p->buildQuads(camRight, camUp);
      addDraw(quads, 0, p->drawMaterial().get(), Mat4(1), p->transform()->position());
    }
    for (const auto& ref : lines_) {
      LineRenderer* l = ref.get();
      if (!drawable(l) || !inMask(mask, l->gameObject()) || l->positionCount() < 2) continue;
      ++stats.lines;
      const Mesh& ribbon = l->buildRibbon(pass.position);
      addDraw(ribbon, 0, l->material().get(), Mat4(1), ribbon.bounds().center);
    }
    // Debug lines: a depth-tested batch and an overlay batch, kept in the pass (empty ones draw nothing).
    if (pass.immediate.size() != 2) {
      pass.immediate.assign(2, {});
      for (auto& batch : pass.immediate) batch.kind = detail::ImmediateBatch::Kind::Lines;
      pass.immediate[1].depthTest = false;
    }
    for (const auto& dl : debugLines_) {
      auto& batch = pass.immediate[dl.depthTest ? 0 : 1];
      const Color32 c = toColor32(dl.color);
      batch.vertices.push_back({dl.a, {0, 0}, c});
      batch.vertices.push_back({dl.b, {1, 0}, c});
    }
    stats.debugLines = int(debugLines_.size());
    scratch.sortDraws(pass.opaque, false);
    scratch.sortDraws(pass.blended, true);
    ++stats.cameras;
    be.drawPass(pass);
  }

  // The UI over every camera: the UI phase, before this one, has filled its list.
  stats.uiCommands = int(ui.commands.size());
  stats.uiTriangles = int(ui.indices.size() / 3);
  if (!ui.empty()) be.drawUi(ui);
  ui.clear();
  be.endFrame();
  stats_ = stats;
  const double now = Time::time();
  std::erase_if(debugLines_, [now](const DebugLine& l) { return l.until <= now; });
}

}  // namespace render
}  // namespace engine
