#include <algorithm>
#include <cmath>
#include <map>

#include "engine/math/elementary.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/models/bike_ctr.h"

namespace models {

namespace {

struct BikeShape {
  float wheelRadius;
  float wheelBase;   // distance between the wheel centres
  float seatHeight;  // above the ground
  float barHeight;
  float crankArm;
  float tube;  // frame tube radius
  int spokes;
  bool lowStep;   // a step-through frame (city bike, cruiser)
  bool fatTyres;  // mountain bike, bmx
};

// Road bike, city bike, mountain bike, bmx, cruiser, track racer, tourer.
constexpr BikeShape kShapes[kBikeCount] = {
    {0.34f, 1.02f, 0.92f, 0.95f, 0.17f, 0.025f, 16, false, false},
    {0.36f, 1.08f, 0.88f, 1.05f, 0.17f, 0.030f, 12, true, false},
    {0.37f, 1.10f, 0.90f, 1.00f, 0.18f, 0.038f, 8, false, true},
    {0.26f, 0.92f, 0.72f, 0.92f, 0.16f, 0.040f, 6, false, true},
    {0.35f, 1.18f, 0.82f, 1.08f, 0.17f, 0.034f, 20, true, true},
    {0.33f, 1.00f, 0.96f, 0.90f, 0.17f, 0.022f, 0, false, false},
    {0.36f, 1.12f, 0.90f, 1.00f, 0.17f, 0.028f, 24, false, false},
};

std::shared_ptr<engine::Material> bikeMaterial() {
  static auto m = [] {
    auto mat = std::make_shared<engine::Material>("bike");
    mat->setColor(engine::Color::white());
    // Unpainted and unlocked until a paint texture and a shop state say otherwise.
    auto blank = std::make_shared<engine::Texture>(1, 1, engine::TextureFormat::RGBA8);
    blank->setPixel(0, 0, engine::Color(1, 1, 1, 0));
    blank->apply();
    mat->setMainTexture(blank);
    mat->setFloat("_Unlock", 1);
    return mat;
  }();
  return m;
}

// A bike's meshes are the same on every load: one per bike and part for the whole run, so the
// paint colliders on them share their triangles and search trees from one scene to the next.
std::shared_ptr<engine::Mesh> keptMesh(int bikeID, const std::string& name, const MeshBuilder& m) {
  static std::map<std::pair<int, std::string>, std::shared_ptr<engine::Mesh>> kept;
  std::shared_ptr<engine::Mesh>& mesh = kept[{bikeID, name}];
  if (!mesh) mesh = m.build(name);
  return mesh;
}

// Paint-surface mesh collider on the "paintCanvas" layer, sharing the renderer's mesh and uv2.
void addPaintCollider(engine::GameObject* object, const std::shared_ptr<engine::Mesh>& mesh) {
  object->ensure<engine::physics::MeshCollider>()->setSharedMesh(mesh);
  const int layer = engine::layers::byName("paintCanvas");
  if (layer >= 0) object->setLayer(layer);
}

engine::ParticleSystem* addSmoke(engine::GameObject* o) {
  auto* ps = o->add<engine::ParticleSystem>();
  // Road dust: many small tan grains kicked back low behind the rear wheel, spreading and
  // thinning as they settle, rather than a few large white puffs.
  ps->configure({.playOnAwake = false,
                 .startLifetime = {0.35f, 0.75f},
                 .startSpeed = {0.4f, 1.1f},
                 .startSize = {0.04f, 0.11f},
                 .startColor = engine::Color(0.76f, 0.68f, 0.55f, 0.6f),
                 .gravityModifier = 0.04f,
                 .maxParticles = 72,
                 .rateOverTime = 60,
                 .shapeAngle = 35,
                 .endSizeMultiplier = 2.4f});
  return ps;
}

// Where a bike's parts sit, from its shape: model units, x forward, y up, the ground at y = 0.
struct BikeGeometry {
  int id;
  BikeShape shape;
  engine::Color frame;
  engine::Vec3 rear, frontHub, crankAt, seatTop, headTop, headLow;
};

BikeGeometry geometryOf(int id) {
  const BikeShape& s = kShapes[id];
  const float r = s.wheelRadius;
  return {.id = id,
          .shape = s,
          .frame = palette::bikeFrames[id],
          .rear = {-s.wheelBase * 0.5f, r, 0},
          .frontHub = {s.wheelBase * 0.5f, r, 0},
          .crankAt = {-s.wheelBase * 0.04f, r * 0.85f, 0},
          .seatTop = {-s.wheelBase * 0.24f, s.seatHeight - 0.06f, 0},
          .headTop = {s.wheelBase * 0.36f, s.barHeight - 0.08f, 0},
          .headLow = {s.wheelBase * 0.40f, r + 0.18f, 0}};
}

// The frame with its fork, bar, grips and saddle on `main`.
void frameMesh(engine::Transform* main, const BikeGeometry& g, PaintAtlas& atlas) {
  const BikeShape& s = g.shape;
  MeshBuilder m;
  m.setColor(g.frame);
  auto tube = [&](engine::Vec3 a, engine::Vec3 b, float radius) {
    m.setPatch(atlas.longPatch());
    m.tube(a, b, radius, 10);
  };
  auto fitting = [&](engine::Vec3 a, engine::Vec3 b, float radius) {
    m.setPatch(atlas.smallPatch());
    m.tube(a, b, radius, 10);
  };
  tube(g.crankAt, g.seatTop, s.tube);                                                      // seat tube
  tube(g.crankAt, s.lowStep ? g.headLow : g.headTop - engine::Vec3(0, 0.06f, 0), s.tube);  // down tube
  if (!s.lowStep) tube(g.seatTop, g.headTop, s.tube * 0.9f);                               // top tube
  tube(g.headLow, g.headTop, s.tube * 1.1f);                                               // head tube
  for (float z : {-0.05f, 0.05f}) {
    tube(g.crankAt + engine::Vec3(0, 0, z), g.rear + engine::Vec3(0, 0, z * 1.4f), s.tube * 0.6f);      // chain stays
    tube(g.seatTop + engine::Vec3(0, 0, z), g.rear + engine::Vec3(0, 0, z * 1.4f), s.tube * 0.55f);     // seat stays
    tube(g.headLow + engine::Vec3(0, 0, z), g.frontHub + engine::Vec3(0, 0, z * 1.4f), s.tube * 0.7f);  // fork
  }
  m.setColor(palette::metal);
  fitting(g.headTop, g.headTop + engine::Vec3(0.04f, 0.1f, 0), s.tube * 0.8f);  // stem
  fitting({g.headTop.x + 0.04f, s.barHeight, -0.26f}, {g.headTop.x + 0.04f, s.barHeight, 0.26f},
          0.016f);  // bar
  m.setColor(palette::tyre);
  m.setPatch(atlas.smallPatch());  // both grips
  for (float z : {-0.26f, 0.26f})
    m.tube({g.headTop.x + 0.04f, s.barHeight, z}, {g.headTop.x + 0.04f, s.barHeight, z * 0.78f}, 0.024f, 10);
  m.setPatch(atlas.smallPatch());
  m.box({g.seatTop.x, s.seatHeight, 0}, {0.24f, 0.05f, 0.12f});  // saddle
  fitting(g.seatTop, {g.seatTop.x, s.seatHeight, 0}, 0.013f);
  auto mesh = keptMesh(g.id, "bikeFrame" + std::to_string(g.id), m);
  attachMesh(main->gameObject(), mesh, bikeMaterial());
  addPaintCollider(main->gameObject(), mesh);
}

// The crank with its chainring, arms and pedals on `crank`.
void crankMesh(engine::Transform* crank, const BikeGeometry& g, PaintAtlas& atlas) {
  const BikeShape& s = g.shape;
  MeshBuilder m;
  m.setColor(palette::metal);
  m.setPatch(atlas.smallPatch());
  m.torus({0, 0, 0.06f}, 0.1f, 0.012f, 24, 6);  // chainring
  m.setPatch(atlas.smallPatch());
  m.tube({0, 0, -0.09f}, {0, 0, 0.09f}, 0.02f, 8);  // axle
  m.setPatch(atlas.smallPatch());
  m.tube({0, 0, -0.09f}, {0, -s.crankArm, -0.09f}, 0.014f, 8);
  m.setPatch(atlas.smallPatch());
  m.tube({0, 0, 0.09f}, {0, s.crankArm, 0.09f}, 0.014f, 8);
  m.setColor(palette::tyre);
  m.setPatch(atlas.smallPatch());
  m.box({0, -s.crankArm, -0.13f}, {0.1f, 0.02f, 0.07f});
  m.setPatch(atlas.smallPatch());
  m.box({0, s.crankArm, 0.13f}, {0.1f, 0.02f, 0.07f});
  auto mesh = keptMesh(g.id, "crank", m);
  attachMesh(crank->gameObject(), mesh, bikeMaterial());
  addPaintCollider(crank->gameObject(), mesh);
}

// One wheel at `at` under `body`. Tyre and rim are long parts (their length is the ring); hub
// and spokes are fittings.
engine::Transform* wheel(const char* name, engine::Transform* body, engine::Vec3 at, const BikeGeometry& g,
                         PaintAtlas& atlas) {
  const BikeShape& s = g.shape;
  engine::Transform* w = node(name, body, at);
  MeshBuilder m;
  m.setColor(palette::tyre);
  m.setPatch(atlas.longPatch());
  const float tyre = s.fatTyres ? 0.045f : 0.026f;
  m.torus({0, 0, 0}, s.wheelRadius - tyre, tyre, 32, 8);
  m.setColor(g.frame * 0.6f + palette::metal * 0.4f);
  m.setPatch(atlas.longPatch());
  m.torus({0, 0, 0}, s.wheelRadius - tyre * 2.2f, 0.012f, 32, 4);  // rim
  m.setColor(palette::metal);
  m.setPatch(atlas.smallPatch());
  m.tube({0, 0, -0.05f}, {0, 0, 0.05f}, 0.025f, 8);
  m.setPatch(atlas.smallPatch());  // the disc or all the spokes
  if (s.spokes == 0) {
    m.tube({0, 0, -0.012f}, {0, 0, 0.012f}, s.wheelRadius - tyre * 2.2f, 24);  // disc wheel
  }
  for (int k = 0; k < s.spokes; ++k) {
    const float a = float(k) / float(s.spokes) * 6.2831853f;
    m.tube({0, 0, 0}, engine::Vec3(engine::math::cos(a), engine::math::sin(a), 0) * (s.wheelRadius - tyre * 2.2f),
           0.004f, 4);
  }
  auto mesh = keptMesh(g.id, name, m);
  attachMesh(w->gameObject(), mesh, bikeMaterial());
  addPaintCollider(w->gameObject(), mesh);
  return w;
}

}  // namespace

float wheelRadius(int bikeID) { return kShapes[std::clamp(bikeID, 0, kBikeCount - 1)].wheelRadius; }

BikeCtr* buildBike(int bikeID, engine::Transform* parent) {
  if (engine::layers::byName("paintCanvas") < 0) engine::layers::setName(9, "paintCanvas");
  const BikeGeometry g = geometryOf(std::clamp(bikeID, 0, kBikeCount - 1));
  const BikeShape& s = g.shape;
  engine::GameObject* root = engine::GameObject::create("Bike" + std::to_string(g.id), parent);
  BikeCtr* bike = root->add<BikeCtr>();
  engine::Transform* t = root->transform();

  PaintAtlas atlas;  // one paint texture for the frame, crank and wheels
  engine::Transform* body = node("bikeBody", t, {0, 0, 0});
  engine::Transform* main = node("bikeMain", body, {0, 0, 0});
  frameMesh(main, g, atlas);
  engine::Transform* crank = node("frontWheelAxit", body, g.crankAt);
  crankMesh(crank, g, atlas);
  bike->bikeBody = body;
  bike->bikeMain = main;
  bike->frontWheelAxit = crank;
  bike->lfootPos = node("lfootPos", crank, {0, -s.crankArm, -0.13f});
  bike->rfootPos = node("rfootPos", crank, {0, s.crankArm, 0.13f});
  bike->assPos = node("assPos", body, {g.seatTop.x, s.seatHeight + 0.03f, 0});
  bike->assPosInner = node("assPosInner", bike->assPos.get(), {0, 0, 0});
  bike->lhandPos = node("lhandPos", body, {g.headTop.x + 0.04f, s.barHeight, -0.24f});
  bike->rhandPos = node("rhandPos", body, {g.headTop.x + 0.04f, s.barHeight, 0.24f});
  bike->headPos = node("headPos", body, {s.wheelBase * 0.05f, s.seatHeight + 0.75f, 0});
  bike->wheelF = wheel("wheelF", body, g.frontHub, g, atlas);
  bike->wheelB = wheel("wheelB", body, g.rear, g, atlas);
  // Low behind the rear tyre, where dust comes from; the grains are small enough that one
  // crossing the road shows no cut edge.
  engine::Transform* smoke = node("bikeSmokeVFX", t, {g.rear.x - 0.2f, 0.14f, 0});
  smoke->setLocalEulerAngles({0, 270, 0});
  bike->bikeSmokeVFX = addSmoke(smoke->gameObject());
  return bike;
}

}  // namespace models
