// Quad grid: a hexagon of rings is triangulated band by band, random pairs of triangles are
// merged into quads, every face is split into quads only, and the grid is relaxed live towards
// even cells. Space steps through the stages; the grid points are scene objects under one parent.
#include <fmt/format.h>

#include <chrono>

#include "engine/input/input.h"
#include "examples/harness/harness.h"
#include "toolkit/geometry/quad_grid/quad_grid.h"

using namespace engine;
using namespace Pelmar;
using W = WaveFunctionCollapse;

namespace {

constexpr int kRings = 9;
constexpr float kSize = 4.5f;   // step between rings: kSize / 6
constexpr float kInset = 0.9f;  // faces are drawn shrunk towards their centre, so edges show as gaps
constexpr float kRelaxSpeed = 0.2f;

enum Stage { kPoints, kTriangles, kMerged, kSplit };
const char* kStageNames[] = {"rings of points", "triangles, band by band", "random quads (orange: triangles left)",
                             "quads only, relaxing"};

struct State {
  Stage stage = kPoints;
  uint64_t seed = 1;
  Transform* parent = nullptr;
  RingLists<GridPoint> points;
  BandLists triangles, merged;
  std::vector<std::vector<Face>> quads;
  std::vector<std::vector<GridPoint>> splitPoints;
  int passes = 0;
  bool relaxing = true;
  int startStage = -1;  // --stage; -1: the default
  double passMs = 0;
  std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>("grid");
} s;

// Runs the stages up to `stage` from a fresh set of points.
void build(Stage stage) {
  if (s.parent) destroyImmediate(s.parent->gameObject());
  s = State{stage, s.seed, nullptr, {}, {}, {}, {}, {}, 0, s.relaxing, s.startStage, 0, s.mesh};
  s.parent = GameObject::create("grid points")->transform();
  s.points = W::CreatePoints(W::CountHexPoints({}, kRings, {kSize, 0}), s.parent);
  if (stage >= kTriangles) s.triangles = W::CreateTriangles(s.points);
  Random::setSeed(s.seed);
  if (stage >= kMerged) s.merged = W::MergeRandomTrianglesToCubes(s.triangles);
  if (stage >= kSplit) s.quads = W::SplitCubeAndTriangles(s.merged, s.points, s.parent, s.splitPoints);
}

Color faceColor(const Face& face, size_t list, size_t k) {
  if (s.stage == kTriangles) return list % 2 ? Color::fromHex(0x3D7EA6) : Color::fromHex(0x5FA8D3);
  if (s.stage == kMerged) return face.size() == 3 ? Color::fromHex(0xF08A4B) : Color::fromHex(0x2A9D8F);
  // Split quads: a few close shades, the quads touching a band's inner ring a little lighter.
  static const Color shades[] = {Color::fromHex(0x2A9D8F), Color::fromHex(0x34A899), Color::fromHex(0x23897D)};
  Color c = shades[(k * 7 + list) % 3];
  return list % 2 == 0 ? lerp(c, Color::fromHex(0xE9F5DB), 0.25f) : c;
}

// One mesh of every face (shrunk towards its centre) or, before triangles exist, small squares at
// the points.
void redraw() {
  std::vector<Vec3> v, n;
  std::vector<Color> col;
  std::vector<uint32_t> idx;
  auto addPolygon = [&](const std::vector<Vec3>& corners, Color c) {
    const auto base = uint32_t(v.size());
    for (Vec3 p : corners) {
      v.push_back(p);
      n.push_back(vec3::up);
      col.push_back(c);
    }
    // Wound so the lit side faces up, whichever way round the corners run.
    float area = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
      const Vec3 a = corners[i], b = corners[(i + 1) % corners.size()];
      area += a.x * b.z - b.x * a.z;
    }
    for (uint32_t i = 1; i + 1 < corners.size(); ++i)
      if (area > 0)
        idx.insert(idx.end(), {base, base + i + 1, base + i});
      else
        idx.insert(idx.end(), {base, base + i, base + i + 1});
  };
  if (s.stage == kPoints) {
    for (size_t r = 0; r < s.points.size(); ++r)
      for (const GridPoint& p : s.points[r]) {
        const Vec3 c = p->position();
        const float h = 0.09f;
        addPolygon({c + Vec3(-h, 0, -h), c + Vec3(h, 0, -h), c + Vec3(h, 0, h), c + Vec3(-h, 0, h)},
                   r % 2 ? Color::fromHex(0xE9C46A) : Color::fromHex(0xF4A261));
      }
  } else {
    const auto& lists = s.stage == kTriangles ? s.triangles : s.stage == kMerged ? s.merged : s.quads;
    for (size_t l = 0; l < lists.size(); ++l)
      for (size_t k = 0; k < lists[l].size(); ++k) {
        const Face& face = lists[l][k];
        std::vector<Vec3> corners;
        for (const GridPoint& p : W::GetPointInFace(face)) corners.push_back(p->position());
        Vec3 centre(0);
        for (Vec3 c : corners) centre += c;
        centre /= float(corners.size());
        for (Vec3& c : corners) c = centre + (c - centre) * kInset;
        addPolygon(corners, faceColor(face, l, k));
      }
  }
  s.mesh->clear();
  s.mesh->setVertices(std::move(v));
  s.mesh->setNormals(std::move(n));
  s.mesh->setColors(std::move(col));
  s.mesh->setTriangles(std::move(idx));
}

void relax() {
  std::vector<std::vector<Vec3>> centres;
  for (const auto& list : s.quads) {
    auto& c = centres.emplace_back();
    for (const Face& f : list) c.push_back(W::Centroid(f));
  }
  const auto t0 = std::chrono::steady_clock::now();
  W::RelaxFace(s.quads, centres, s.points, s.splitPoints, kRelaxSpeed);
  s.passMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  ++s.passes;
}

size_t faceCount() {
  const auto& lists = s.stage == kTriangles ? s.triangles : s.stage == kMerged ? s.merged : s.quads;
  size_t n = 0;
  for (const auto& l : lists) n += l.size();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "quad_grid";
  ex.title = "Quad grid: rings, triangles, random quads, quads only, relaxed";
  ex.about = "the irregular quad grid built stage by stage and relaxed live (toolkit/geometry/quad_grid)";
  ex.controls = {
      {"Space", "next stage"}, {"1-4", "go to a stage"}, {"N", "new random merge"}, {"P", "pause or resume relaxing"}};
  ex.options = {{"--stage", "N",
                 "start at stage N: 1 rings, 2 triangles, 3 random quads, 4 quads only (default: 1, "
                 "headless 4)",
                 [](const std::string& v) {
                   if (v.size() != 1 || v[0] < '1' || v[0] > '4') return std::string("takes 1, 2, 3 or 4");
                   s.startStage = v[0] - '1';
                   return std::string();
                 }}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({0, 11.2f, -4.7f});
    ctx.camera()->transform()->setEulerAngles({68, 0, 0});
    s.seed = ctx.seed();
    auto material = examples::litMaterial(Color::white());
    material->cull = CullMode::Off;
    GameObject* view = GameObject::create("grid view");
    view->add<MeshFilter>()->setSharedMesh(s.mesh);
    view->add<MeshRenderer>()->setSharedMaterial(material);
    // Headless runs make the gallery picture: the finished grid, relaxing.
    build(s.startStage >= 0 ? Stage(s.startStage) : ctx.headless() ? kSplit : kPoints);
    redraw();
  };
  ex.update = [](examples::Context& ctx) {
    Stage wanted = s.stage;
    if (examples::keyDown(engine::input::keys::kSpace)) wanted = Stage((s.stage + 1) % 4);
    for (int k = 0; k < 4; ++k)
      if (examples::keyDown('1' + k)) wanted = Stage(k);
    if (examples::keyDown('n')) {
      ++s.seed;
      build(s.stage);
    } else if (wanted != s.stage) {
      build(wanted);
    }
    if (examples::keyDown('p')) s.relaxing = !s.relaxing;
    if (s.stage == kSplit && s.relaxing) relax();
    redraw();
    std::string status = fmt::format("<color=#FFD24A>{}</color>   {} rings   {} points   {} faces",
                                     kStageNames[s.stage], kRings, s.parent->childCount(), faceCount());
    if (s.stage == kSplit)
      status += fmt::format("   relax passes <color=#7CFC9A>{}</color> ({:.2f} ms each)", s.passes, s.passMs);
    ctx.setStatus(status);
  };
  return examples::run(argc, argv, ex);
}
