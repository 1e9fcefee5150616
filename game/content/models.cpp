/*
 * Builds bikes and riders as object trees from procedural meshes. A mesh builder collects
 * vertices, normals, vertex colours and two UV sets from boxes, tubes, tori and spheres, then
 * hands them to an engine mesh that is attached to a node with a material. Bikes take their
 * proportions from a table indexed by bike id and give their parts separate atlas cells for paint,
 * while riders are rigid segments, one mesh per bone, coloured by sampling a small palette
 * texture. Within each model order matters: nodes come first, then the components that refer to
 * them, and for riders physics bodies come before joints and the final switch-off. The bike
 * material, pose controller and colour set are created once and shared by later calls.
 */
#include "game/content/models.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animator.h"
#include "engine/animation/controller.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/content/palette.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_editor_bind.h"
#include "game/models/character_ctr.h"

namespace models {

// ---------------------------------------------------------------------------------------------
// Mesh building

void MeshBuilder::setCell(int cell) {
  // Out-of-range ids collapse onto the first or last cell instead of addressing outside the atlas.
  // Parts that end up clamped to the same cell would also share their paint.
  const int c = std::clamp(cell, 0, kAtlasCells * kAtlasCells - 1);
  const float size = 1.0f / kAtlasCells;
  const float pad = size * 0.04f;
  // The cell is shrunk by 4% on each side so filtering at its border does not pick up the
  // neighbour. If kAtlasCells were 8, cell 10 would be column 2, row 1, giving x 0.255, y 0.13 and
  // a width and height of 0.115.
  atlas_ = {float(c % kAtlasCells) * size + pad, float(c / kAtlasCells) * size + pad, size - 2 * pad, size - 2 * pad};
}

// Adds one vertex with the current colour and returns its index for use in tri. The paint argument
// runs 0 to 1 inside the current cell, so setColor, setCell and setFixedUv must be called before
// the shape they should affect.
uint32_t MeshBuilder::vertex(engine::Vec3 p, engine::Vec3 n, engine::Vec2 paint) {
  positions_.push_back(p);
  normals_.push_back(n);
  colors_.push_back(color_);
  const engine::Vec2 atlas{atlas_.x + paint.x * atlas_.width, atlas_.y + paint.y * atlas_.height};
  // A fixed UV replaces only the first set, which lets a whole shape sample one palette colour.
  // The second set keeps the atlas position either way.
  uv0_.push_back(fixedUv_ ? *fixedUv_ : atlas);
  uv2_.push_back(atlas);
  return uint32_t(positions_.size() - 1);
}

void MeshBuilder::tri(uint32_t a, uint32_t b, uint32_t c) { indices_.insert(indices_.end(), {a, b, c}); }

// Emits 24 vertices, four for each face, because corners shared between faces would need a single
// normal and a single paint position. Rotation turns the box about its own centre.
void MeshBuilder::box(engine::Vec3 center, engine::Vec3 size, engine::Quat rotation) {
  const engine::Vec3 h = size * 0.5f;
  const engine::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int face = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      const engine::Vec3 n = axes[axis] * sign;
      // Flipping u together with the normal keeps u, v and n a right-handed set on both sides of
      // an axis. For +X they are +Y, +Z, +X and for -X they are -Y, +Z, -X, so one index pattern
      // suits both faces.
      const engine::Vec3 u = axes[(axis + 1) % 3] * (sign > 0 ? 1.0f : -1.0f);
      const engine::Vec3 v = glm::cross(n, u);
      // Each direction is a signed unit axis, so the dot product of its absolute value with h
      // picks out one half extent. For a size of 0.24, 0.05, 0.12 the +X face gets hn 0.12, hu
      // 0.025 and hv 0.06.
      const float hu = glm::dot(glm::abs(u), h), hv = glm::dot(glm::abs(v), h), hn = glm::dot(glm::abs(n), h);
      // Each face gets its own sixth of the cell, so paint on one face never shows on another.
      const engine::Vec2 base{float(face % 3) / 3.0f, float(face / 3) / 2.0f};
      const engine::Vec2 span{1.0f / 3.0f, 0.5f};
      uint32_t q[4];
      const engine::Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < 4; ++k) {
        const engine::Vec2 c = corners[k];
        const engine::Vec3 p = n * hn + u * (hu * (c.x * 2 - 1)) + v * (hv * (c.y * 2 - 1));
        // The factor 0.96 leaves a thin gap before the next face's sixth of the cell. Face 4
        // starts at one third, one half and spans 0.32 by 0.48.
        q[k] = vertex(center + rotation * p, rotation * n, base + c * span * 0.96f);
      }
      tri(q[0], q[2], q[1]);
      tri(q[0], q[3], q[2]);
      ++face;
    }
}

// Emits only the side wall between a and b, leaving both ends open. Ten segments give 22 vertices
// and 20 triangles.
void MeshBuilder::tube(engine::Vec3 a, engine::Vec3 b, float radius, int segments) {
  const engine::Vec3 axis = b - a;
  const float length = glm::length(axis);
  // A tube with no length has no direction to normalise, and dividing by it would put NaN into the
  // mesh. Such tubes, and those without a positive radius, add nothing.
  if (length < 1e-5f || radius <= 0) return;
  const engine::Vec3 dir = axis / length;
  // The helper must not be parallel to the tube, or the cross product vanishes and side cannot be
  // normalised. Near-vertical tubes, with a y component of 0.9 or more, therefore use the X axis.
  const engine::Vec3 helper = std::abs(dir.y) < 0.9f ? engine::Vec3(0, 1, 0) : engine::Vec3(1, 0, 0);
  const engine::Vec3 side = glm::normalize(glm::cross(dir, helper));
  const engine::Vec3 up = glm::cross(side, dir);
  const uint32_t first = uint32_t(positions_.size());
  // The loop runs one step past the last segment, repeating the first position with t at 1.
  // Without that duplicate, the last strip would run its texture backwards from near 1 to 0.
  for (int i = 0; i <= segments; ++i) {
    const float t = float(i) / float(segments);
    const float ang = t * 6.2831853f;
    const engine::Vec3 n = side * std::cos(ang) + up * std::sin(ang);
    vertex(a + n * radius, n, {t, 0});
    vertex(b + n * radius, n, {t, 1});
  }
  for (int i = 0; i < segments; ++i) {
    const uint32_t k = first + uint32_t(i) * 2;
    tri(k, k + 1, k + 3);
    tri(k, k + 3, k + 2);
  }
}

// The ring lies in the XY plane with its axis along Z, which suits wheels and chainrings on a bike
// that faces +X. Major is the distance from the centre to the middle of the tube, so the outer
// edge lies at major plus minor.
void MeshBuilder::torus(engine::Vec3 center, float major, float minor, int around, int tubeSegments) {
  const uint32_t first = uint32_t(positions_.size());
  for (int i = 0; i <= around; ++i) {
    const float u = float(i) / float(around);
    const float a = u * 6.2831853f;
    const engine::Vec3 ring{std::cos(a), std::sin(a), 0};
    for (int j = 0; j <= tubeSegments; ++j) {
      const float v = float(j) / float(tubeSegments);
      const float b = v * 6.2831853f;
      const engine::Vec3 n = ring * std::cos(b) + engine::Vec3(0, 0, std::sin(b));
      vertex(center + ring * major + n * minor, n, {u, v});
    }
  }
  // Vertices are stored ring by ring with the seam repeated in both directions, so the next ring
  // begins tubeSegments + 1 entries later. With 24 by 6 segments that is 175 vertices and a stride
  // of 7.
  const uint32_t stride = uint32_t(tubeSegments + 1);
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tubeSegments; ++j) {
      const uint32_t k = first + uint32_t(i) * stride + uint32_t(j);
      tri(k, k + stride, k + stride + 1);
      tri(k, k + stride + 1, k + 1);
    }
}

void MeshBuilder::sphere(engine::Vec3 center, engine::Vec3 radii, int segments) {
  const uint32_t first = uint32_t(positions_.size());
  // At least two rings are kept so that small segment counts still have an equator between the
  // poles. Ring 0 is the bottom pole, because y is the negative cosine of phi.
  const int rings = std::max(segments / 2, 2);
  for (int i = 0; i <= rings; ++i) {
    const float v = float(i) / float(rings);
    const float phi = v * 3.14159265f;
    for (int j = 0; j <= segments; ++j) {
      const float u = float(j) / float(segments);
      const float theta = u * 6.2831853f;
      const engine::Vec3 n{std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
      // On an ellipsoid the surface normal is not the direction from the centre. Dividing by the
      // radii gives the correct slope, and it needs every radius to be non-zero.
      vertex(center + n * radii, glm::normalize(n / radii), {u, v});
    }
  }
  const uint32_t stride = uint32_t(segments + 1);
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t k = first + uint32_t(i) * stride + uint32_t(j);
      tri(k, k + stride + 1, k + stride);
      tri(k, k + 1, k + stride + 1);
    }
}

// Copies nothing out of the builder's state but the collected arrays and leaves the builder
// unchanged. Bounds are computed after the vertices are set, since they depend on them.
std::shared_ptr<engine::Mesh> MeshBuilder::build(const std::string& name) const {
  auto mesh = std::make_shared<engine::Mesh>(name);
  mesh->setVertices(positions_);
  mesh->setNormals(normals_);
  mesh->setColors(colors_);
  mesh->setUVs(0, uv0_);
  mesh->setUv2(uv2_);
  mesh->setIndices(indices_, engine::MeshTopology::Triangles);
  mesh->recalculateBounds();
  return mesh;
}

engine::MeshRenderer* attachMesh(engine::GameObject* object, std::shared_ptr<engine::Mesh> mesh,
                                 std::shared_ptr<engine::Material> material) {
  object->ensure<engine::MeshFilter>()->setSharedMesh(std::move(mesh));
  engine::MeshRenderer* renderer = object->ensure<engine::MeshRenderer>();
  renderer->setSharedMaterial(std::move(material));
  return renderer;
}

std::shared_ptr<engine::Material> flatMaterial(engine::Color color, const char* shader) {
  auto m = std::make_shared<engine::Material>(shader);
  m->setColor(color);
  return m;
}

// ---------------------------------------------------------------------------------------------
// Bikes

namespace {

struct BikeShape {
  float wheelRadius;
  float wheelBase;   // distance between the wheel centres
  float seatHeight;  // above the ground
  float barHeight;
  float crankArm;
  float tube;        // frame tube radius
  int spokes;
  bool lowStep;      // a step-through frame (city bike, cruiser)
  bool fatTyres;     // mountain bike, bmx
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

// Creates an empty child at a position relative to its parent. The returned transform is also used
// as the parent for further nodes, so moving one carries its children along.
engine::Transform* node(const std::string& name, engine::Transform* parent, engine::Vec3 local) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  return o->transform();
}

std::shared_ptr<engine::Material> bikeMaterial() {
  // Created on first use and then shared by the parts of all bikes. A property changed on this
  // instance shows on every renderer still holding it, so the differences in frame colour live in
  // the vertex colours instead.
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

// Paint-surface mesh collider on the "paintCanvas" layer, sharing the renderer's mesh and uv2.
void addPaintCollider(engine::GameObject* object, const std::shared_ptr<engine::Mesh>& mesh) {
  object->ensure<engine::physics::MeshCollider>()->setSharedMesh(mesh);
  const int layer = engine::layers::byName("paintCanvas");
  // When the layer name is not registered the object keeps its current layer. buildBike registers
  // the name before it makes any parts, so its colliders take the paint layer.
  if (layer >= 0) object->setLayer(layer);
}

engine::ParticleSystem* addSmoke(engine::GameObject* o) {
  auto* ps = o->add<engine::ParticleSystem>();
  // Smoke stays off until something starts it explicitly.
  ps->playOnAwake = false;
  ps->startColor = engine::Color(0.92f, 0.92f, 0.95f, 0.7f);
  ps->startLifetime = engine::MinMax{0.6f};
  ps->startSpeed = engine::MinMax{0.8f};
  ps->startSize = engine::MinMax{0.25f};
  ps->rateOverTime = 24;
  ps->endSizeMultiplier = 2.5f;
  ps->maxParticles = 40;
  ps->shapeAngle = 20;
  return ps;
}

}  // namespace

// Clamps in the same way as buildBike, so an out-of-range id reports the radius of the bike that
// would actually be built.
float wheelRadius(int bikeID) { return kShapes[std::clamp(bikeID, 0, kBikeCount - 1)].wheelRadius; }

BikeCtr* buildBike(int bikeID, engine::Transform* parent) {
  // Layer 9 is named only if no layer carries the name yet, so an earlier registration on another
  // layer is respected. This has to come before the first addPaintCollider call.
  if (engine::layers::byName("paintCanvas") < 0) engine::layers::setName(9, "paintCanvas");
  const int id = std::clamp(bikeID, 0, kBikeCount - 1);
  const BikeShape& s = kShapes[id];
  const engine::Color frame = palette::bikeFrames[id];
  engine::GameObject* root = engine::GameObject::create("Bike" + std::to_string(id), parent);
  BikeCtr* bike = root->add<BikeCtr>();
  engine::Transform* t = root->transform();

  const float r = s.wheelRadius;
  // The bike faces +X with Y up, its left side at -Z and the ground at y 0. Hubs sit one wheel
  // radius above the ground. For bike 0 that puts them at x -0.51 and 0.51, y 0.34.
  const engine::Vec3 rear{-s.wheelBase * 0.5f, r, 0}, frontHub{s.wheelBase * 0.5f, r, 0};
  const engine::Vec3 crankAt{-s.wheelBase * 0.04f, r * 0.85f, 0};
  const engine::Vec3 seatTop{-s.wheelBase * 0.24f, s.seatHeight - 0.06f, 0};
  const engine::Vec3 headTop{s.wheelBase * 0.36f, s.barHeight - 0.08f, 0};
  const engine::Vec3 headLow{s.wheelBase * 0.40f, r + 0.18f, 0};

  engine::Transform* body = node("bikeBody", t, {0, 0, 0});
  engine::Transform* main = node("bikeMain", body, {0, 0, 0});
  {
    MeshBuilder m;
    m.setColor(frame);
    int cell = 0;
    auto tube = [&](engine::Vec3 a, engine::Vec3 b, float radius) {
      // Every tube takes the next cell, so the order of the calls decides where paint lands on the
      // frame. Diamond frames use cells 0 to 15 and step-through frames 0 to 14, clear of the
      // crank at 40 to 45 and the wheels from 48.
      m.setCell(cell++);
      m.tube(a, b, radius, 10);
    };
    tube(crankAt, seatTop, s.tube);                                           // seat tube
    // On a step-through frame the tube runs to the bottom of the head tube and the top tube is
    // left out. Otherwise it meets the head tube 0.06 below its top.
    tube(crankAt, s.lowStep ? headLow : headTop - engine::Vec3(0, 0.06f, 0), s.tube);  // down tube
    if (!s.lowStep) tube(seatTop, headTop, s.tube * 0.9f);                    // top tube
    tube(headLow, headTop, s.tube * 1.1f);                                    // head tube
    // Each side starts 0.05 from the centre plane and widens to 0.07 at the hub, so the stays and
    // fork end outside the hub tube, which is 0.05 long on each side.
    for (float z : {-0.05f, 0.05f}) {
      tube(crankAt + engine::Vec3(0, 0, z), rear + engine::Vec3(0, 0, z * 1.4f), s.tube * 0.6f);  // chain stays
      tube(seatTop + engine::Vec3(0, 0, z), rear + engine::Vec3(0, 0, z * 1.4f), s.tube * 0.55f);  // seat stays
      tube(headLow + engine::Vec3(0, 0, z), frontHub + engine::Vec3(0, 0, z * 1.4f), s.tube * 0.7f);  // fork
    }
    m.setColor(palette::metal);
    tube(headTop, headTop + engine::Vec3(0.04f, 0.1f, 0), s.tube * 0.8f);                          // stem
    tube({headTop.x + 0.04f, s.barHeight, -0.26f}, {headTop.x + 0.04f, s.barHeight, 0.26f}, 0.016f);  // bar
    m.setColor(palette::tyre);
    // Grips are wider sleeves over the outer bar ends, from 0.26 inward to about 0.203. The hand
    // nodes at 0.24 therefore fall on them.
    for (float z : {-0.26f, 0.26f}) tube({headTop.x + 0.04f, s.barHeight, z}, {headTop.x + 0.04f, s.barHeight, z * 0.78f}, 0.024f);
    m.setCell(cell++);
    m.box({seatTop.x, s.seatHeight, 0}, {0.24f, 0.05f, 0.12f});  // saddle
    tube(seatTop, {seatTop.x, s.seatHeight, 0}, 0.013f);
    auto mesh = m.build("bikeFrame" + std::to_string(id));
    attachMesh(main->gameObject(), mesh, bikeMaterial());
    addPaintCollider(main->gameObject(), mesh);
  }

  // Despite its name this node carries the chainring, crank arms and pedals. Its mesh is modelled
  // around the local origin, so turning the node about Z turns the pedals around the crank axle.
  engine::Transform* crank = node("frontWheelAxit", body, crankAt);
  {
    MeshBuilder m;
    m.setColor(palette::metal);
    m.setCell(40);
    m.torus({0, 0, 0.06f}, 0.1f, 0.012f, 24, 6);  // chainring
    m.setCell(41);
    m.tube({0, 0, -0.09f}, {0, 0, 0.09f}, 0.02f, 8);  // axle
    m.setCell(42);
    m.tube({0, 0, -0.09f}, {0, -s.crankArm, -0.09f}, 0.014f, 8);
    m.setCell(43);
    m.tube({0, 0, 0.09f}, {0, s.crankArm, 0.09f}, 0.014f, 8);
    m.setColor(palette::tyre);
    m.setCell(44);
    m.box({0, -s.crankArm, -0.13f}, {0.1f, 0.02f, 0.07f});
    m.setCell(45);
    m.box({0, s.crankArm, 0.13f}, {0.1f, 0.02f, 0.07f});
    auto mesh = m.build("crank");
    attachMesh(crank->gameObject(), mesh, bikeMaterial());
    addPaintCollider(crank->gameObject(), mesh);
  }
  // The foot targets are children of the crank, at the pedal centres, so they follow the pedals as
  // it turns. The left starts at the bottom and the right at the top, half a turn apart.
  engine::Transform* lfoot = node("lfootPos", crank, {0, -s.crankArm, -0.13f});
  engine::Transform* rfoot = node("rfootPos", crank, {0, s.crankArm, 0.13f});

  // The saddle is 0.05 thick and centred on seatHeight, so its top is 0.025 above that and this
  // target sits 0.005 higher still.
  engine::Transform* seat = node("assPos", body, {seatTop.x, s.seatHeight + 0.03f, 0});
  engine::Transform* seatInner = node("assPosInner", seat, {0, 0, 0});
  engine::Transform* lhand = node("lhandPos", body, {headTop.x + 0.04f, s.barHeight, -0.24f});
  engine::Transform* rhand = node("rhandPos", body, {headTop.x + 0.04f, s.barHeight, 0.24f});
  engine::Transform* head = node("headPos", body, {s.wheelBase * 0.05f, s.seatHeight + 0.75f, 0});

  // Builds one wheel around its own origin so that it can spin about local Z at the hub. It uses
  // cells from the given one up to six above it, which is why the two calls start at 48 and 56.
  // The highest, 62, needs an atlas of at least 63 cells to avoid clamping.
  auto wheel = [&](const char* name, engine::Vec3 at, int cell) {
    engine::Transform* w = node(name, body, at);
    MeshBuilder m;
    m.setColor(palette::tyre);
    m.setCell(cell);
    const float tyre = s.fatTyres ? 0.045f : 0.026f;
    // Subtracting the tyre thickness from the major radius keeps the outer edge at exactly r, so
    // the wheel touches the ground. For bike 0 this is 0.314 plus 0.026, or 0.34.
    m.torus({0, 0, 0}, r - tyre, tyre, 32, 8);
    m.setColor(frame * 0.6f + palette::metal * 0.4f);
    m.setCell(cell + 1);
    m.torus({0, 0, 0}, r - tyre * 2.2f, 0.012f, 32, 4);  // rim
    m.setColor(palette::metal);
    m.setCell(cell + 2);
    m.tube({0, 0, -0.05f}, {0, 0, 0.05f}, 0.025f, 8);
    if (s.spokes == 0) {
      m.setCell(cell + 3);
      m.tube({0, 0, -0.012f}, {0, 0, 0.012f}, r - tyre * 2.2f, 24);  // disc wheel
    }
    for (int k = 0; k < s.spokes; ++k) {
      const float a = float(k) / float(s.spokes) * 6.2831853f;
      // Spokes cycle through four cells, so spokes 0, 4 and 8 show the same paint. Giving each
      // spoke its own cell would run into the range of the other wheel.
      m.setCell(cell + 3 + k % 4);
      m.tube({0, 0, 0}, engine::Vec3(std::cos(a), std::sin(a), 0) * (r - tyre * 2.2f), 0.004f, 4);
    }
    auto mesh = m.build(name);
    attachMesh(w->gameObject(), mesh, bikeMaterial());
    addPaintCollider(w->gameObject(), mesh);
    return w;
  };
  engine::Transform* front = wheel("wheelF", frontHub, 48);
  engine::Transform* back = wheel("wheelB", rear, 56);
  // Parented to the root rather than to bikeBody, so movement of the body alone does not shift it.
  // It sits 0.2 behind the rear hub, and the 270 degree turn points its local Z backwards along
  // -X.
  engine::Transform* smoke = node("bikeSmokeVFX", t, {rear.x - 0.2f, 0.1f, 0});
  smoke->setLocalEulerAngles({0, 270, 0});

  // The component was added before the nodes existed, so its references are filled in here. A node
  // added for BikeCtr to use has to be assigned here too.
  bike->bikeBody = body;
  bike->bikeMain = main;
  bike->frontWheelAxit = crank;
  bike->lfootPos = lfoot;
  bike->rfootPos = rfoot;
  bike->assPos = seat;
  bike->assPosInner = seatInner;
  bike->lhandPos = lhand;
  bike->rhandPos = rhand;
  bike->headPos = head;
  bike->wheelF = front;
  bike->wheelB = back;
  bike->bikeSmokeVFX = addSmoke(smoke->gameObject());
  return bike;
}

// ---------------------------------------------------------------------------------------------
// Riders

namespace {

// Centre of a palette cell (x 0..7, y 0..1) in the rider's texture space.
engine::Vec2 cell(int x, int y) { return {(float(x) + 0.5f) / 8.0f, (float(y) + 0.5f) / 2.0f}; }
// The columns must match the order of the row array in riderMaterial. Skin fills the whole second
// row, so column 3 is as good as any other, and kSkin works out as 0.4375, 0.75.
const engine::Vec2 kSkin = cell(3, 1), kLips = cell(1, 0), kUpper = cell(2, 0), kLower = cell(3, 0), kShoe = cell(4, 0),
                   kDetail = cell(5, 0), kHair = cell(6, 0), kBlack = cell(7, 0), kWhite = cell(0, 0);

// The results poses: whole-body clips on the rig's bones, looping.
std::shared_ptr<engine::AnimatorController> riderPoses() {
  static std::shared_ptr<engine::AnimatorController> controller = [] {
    // Clip paths are relative to the rider's root and must match the bone names and nesting made
    // in buildRider. Renaming or reparenting a bone there without changing these strings would
    // leave its track without a target.
    const std::string hips = "rider:Hips", spine = hips + "/rider:Spine", head = spine + "/rider:Head";
    const std::string larm = spine + "/rider:LeftArm", rarm = spine + "/rider:RightArm";
    const std::string lfore = larm + "/rider:LeftForeArm", rfore = rarm + "/rider:RightForeArm";
    using B = engine::AnimationClipBuilder;
    // Each moving track ends on the value it began with, so the loop restarts without a jump. The
    // hips rise from 0.95 to 1.1 and return, starting from their rest position in buildRider, and
    // the arms mirror each other through the sign of the X angle.
    auto cheering = B("Cheering").loop()
                        .euler(larm, 0, {-70, 0, 80}).euler(larm, 0.4f, {-90, 0, 100}).euler(larm, 0.8f, {-70, 0, 80})
                        .euler(rarm, 0, {70, 0, 80}).euler(rarm, 0.4f, {90, 0, 100}).euler(rarm, 0.8f, {70, 0, 80})
                        .position(hips, 0, {-0.3f, 0.95f, 0}).position(hips, 0.4f, {-0.3f, 1.1f, 0}).position(hips, 0.8f, {-0.3f, 0.95f, 0})
                        .euler(head, 0, {0, 0, 15}).euler(head, 0.8f, {0, 0, 15})
                        .build();
    auto thankful = B("Thankful").loop()
                        .euler(spine, 0, {0, 0, -10}).euler(spine, 0.7f, {0, 0, -30}).euler(spine, 1.4f, {0, 0, -10})
                        .euler(larm, 0, {-20, 0, 40}).euler(larm, 1.4f, {-20, 0, 40})
                        .euler(rarm, 0, {20, 0, 40}).euler(rarm, 1.4f, {20, 0, 40})
                        .euler(lfore, 0, {0, 0, 60}).euler(rfore, 0, {0, 0, 60})
                        .build();
    auto happy = B("HappyIdle").loop()
                     .euler(spine, 0, {-6, 0, 0}).euler(spine, 0.6f, {6, 0, 0}).euler(spine, 1.2f, {-6, 0, 0})
                     .euler(head, 0, {0, 0, -8}).euler(head, 0.6f, {0, 0, 8}).euler(head, 1.2f, {0, 0, -8})
                     .euler(larm, 0, {-10, 0, -60}).euler(rarm, 0, {10, 0, -60})
                     .build();
    auto defeat = B("Defeat").loop()
                      .euler(spine, 0, {0, 0, -25}).euler(spine, 2, {0, 0, -30}).euler(spine, 4, {0, 0, -25})
                      .euler(head, 0, {0, 0, -35}).euler(head, 4, {0, 0, -35})
                      .euler(larm, 0, {-5, 0, -80}).euler(rarm, 0, {5, 0, -80})
                      .build();
    auto c = std::make_shared<engine::AnimatorController>("RiderPoses");
    auto& base = c->addLayer("Base Layer");
    // This state has no clip, so it poses no bones by itself.
    base.addState("Ride");
    base.addState("Cheering", cheering);
    base.addState("Thankful", thankful);
    base.addState("HappyIdle", happy);
    base.addState("Defeat", defeat);
    return c;
  }();
  return controller;
}

// The model's authored look: its own material with a palette of the look's colours.
std::shared_ptr<engine::Material> riderMaterial(const ColorSet& set, size_t look) {
  // Each rider gets its own material and palette, so recolouring one leaves the others alone.
  auto m = std::make_shared<engine::Material>("rider");
  auto palette = std::make_shared<engine::Texture>(8, 2, engine::TextureFormat::RGB8);
  // Point filtering keeps neighbouring palette colours from blending, since each pixel is a
  // complete colour cell.
  palette->setFilterMode(engine::FilterMode::Point);
  palette->setWrapMode(engine::WrapMode::Clamp);
  // Steps of 7 visit every entry of a list of 3, 4 or 5 colours before repeating. Look 2 gives 17,
  // which is entry 2 of three or five and entry 1 of four. An empty list would divide by zero.
  auto pick = [look](const ColorList& l) { return l[(look * 7 + 3) % l.size()]; };
  const engine::Color row[8] = {engine::Color::white(), pick(set.lipColorS),     pick(set.colorA_UpS), pick(set.colorB_DownS),
                                pick(set.colorC_ShoeS),  pick(set.colorD_detailS), pick(set.hairColorS), engine::Color::black()};
  for (int x = 0; x < 8; ++x) {
    palette->setPixel(x, 0, row[x]);
    palette->setPixel(x, 1, set.skinColorS[look % set.skinColorS.size()]);
  }
  palette->apply();
  m->setMainTexture(palette);
  m->setFloat("_SkinColor", 0);
  return m;
}

}  // namespace

CharacterCtr* buildRider(int look, engine::Transform* parent) {
  engine::GameObject* root = engine::GameObject::create("Rider", parent);
  CharacterCtr* rider = root->add<CharacterCtr>();
  engine::Transform* t = root->transform();
  // Negative looks count as look 0, because a negative value converted to size_t would become
  // huge.
  const auto material = riderMaterial(*colorSet(), size_t(std::max(look, 0)));

  // Creates a bone and lets the shape callback fill a fresh builder in that bone's local space.
  // Each mesh follows its own transform rigidly, without skinning.
  auto part = [&, material](const char* name, engine::Transform* under, engine::Vec3 local, auto&& shape) {
    engine::Transform* bone = node(name, under, local);
    MeshBuilder m;
    shape(m);
    attachMesh(bone->gameObject(), m.build(name), material);
    return bone;
  };
  // Returns a shape callback for a tube from the bone's origin with a ball at its far end. The
  // next bone is placed at the same offset as the far end, so the ball covers the joint when it
  // bends. Change both together, as with the upper arm's end and the forearm's position.
  auto limb = [](engine::Vec3 to, float radius, engine::Vec2 uv) {
    return [=](MeshBuilder& m) {
      m.setFixedUv(uv);
      m.tube({0, 0, 0}, to, radius, 10);
      m.sphere(to, engine::Vec3(radius), 10);
    };
  };

  engine::Transform* hips = part("rider:Hips", t, {-0.3f, 0.95f, 0}, [](MeshBuilder& m) {
    m.setFixedUv(kLower);
    m.box({0, 0, 0}, {0.24f, 0.16f, 0.3f});
  });
  engine::Transform* spine = part("rider:Spine", hips, {0.04f, 0.08f, 0}, [](MeshBuilder& m) {
    m.setFixedUv(kUpper);
    // The negative angle about Z leans the torso forward, towards +X.
    m.box({0.04f, 0.2f, 0}, {0.22f, 0.4f, 0.34f}, engine::quatFromEuler({0, 0, -12}));
    m.setFixedUv(kDetail);
    m.box({0.1f, 0.22f, 0}, {0.04f, 0.08f, 0.2f});  // chest number plate
  });
  engine::Transform* headBone = part("rider:Head", spine, {0.12f, 0.5f, 0}, [](MeshBuilder& m) {
    m.setFixedUv(kSkin);
    m.sphere({0, 0.1f, 0}, {0.12f, 0.13f, 0.12f}, 16);
    m.setFixedUv(kHair);
    m.sphere({-0.02f, 0.16f, 0}, {0.125f, 0.1f, 0.125f}, 14);
  });
  engine::Transform* lupper = part("rider:LeftArm", spine, {0.08f, 0.36f, -0.19f}, limb({0.28f, -0.16f, -0.02f}, 0.045f, kUpper));
  engine::Transform* rupper = part("rider:RightArm", spine, {0.08f, 0.36f, 0.19f}, limb({0.28f, -0.16f, 0.02f}, 0.045f, kUpper));
  engine::Transform* lfore = part("rider:LeftForeArm", lupper, {0.28f, -0.16f, -0.02f}, limb({0.24f, -0.08f, -0.02f}, 0.04f, kSkin));
  engine::Transform* rfore = part("rider:RightForeArm", rupper, {0.28f, -0.16f, 0.02f}, limb({0.24f, -0.08f, 0.02f}, 0.04f, kSkin));
  part("rider:LeftHand", lfore, {0.24f, -0.08f, -0.02f}, [](MeshBuilder& m) { m.setFixedUv(kDetail); m.sphere({0.03f, 0, 0}, engine::Vec3(0.045f), 10); });
  part("rider:RightHand", rfore, {0.24f, -0.08f, 0.02f}, [](MeshBuilder& m) { m.setFixedUv(kDetail); m.sphere({0.03f, 0, 0}, engine::Vec3(0.045f), 10); });
  engine::Transform* lthigh = part("rider:LeftUpLeg", hips, {0.02f, -0.04f, -0.1f}, limb({0.3f, -0.12f, 0}, 0.065f, kLower));
  engine::Transform* rthigh = part("rider:RightUpLeg", hips, {0.02f, -0.04f, 0.1f}, limb({0.3f, -0.12f, 0}, 0.065f, kLower));
  engine::Transform* lleg = part("rider:LeftLeg", lthigh, {0.3f, -0.12f, 0}, limb({-0.06f, -0.4f, 0}, 0.05f, kSkin));
  engine::Transform* rleg = part("rider:RightLeg", rthigh, {0.3f, -0.12f, 0}, limb({-0.06f, -0.4f, 0}, 0.05f, kSkin));
  part("rider:LeftFoot", lleg, {-0.06f, -0.4f, 0}, [](MeshBuilder& m) { m.setFixedUv(kShoe); m.box({0.05f, -0.02f, 0}, {0.2f, 0.07f, 0.09f}); });
  part("rider:RightFoot", rleg, {-0.06f, -0.4f, 0}, [](MeshBuilder& m) { m.setFixedUv(kShoe); m.box({0.05f, -0.02f, 0}, {0.2f, 0.07f, 0.09f}); });

  // The face: eyes and lips on their own mesh, drawn with the body's material after Init.
  engine::Transform* face = node("face", headBone, {0, 0, 0});
  {
    MeshBuilder m;
    for (float z : {-0.045f, 0.045f}) {
      m.setFixedUv(kWhite);
      m.sphere({0.105f, 0.13f, z}, engine::Vec3(0.026f), 8);
      m.setFixedUv(kBlack);
      // The pupil reaches x 0.135 and the white only 0.131, so it shows in front instead of being
      // buried.
      m.sphere({0.122f, 0.13f, z}, engine::Vec3(0.013f), 6);
    }
    m.setFixedUv(kLips);
    m.box({0.115f, 0.05f, 0}, {0.02f, 0.018f, 0.06f});
    attachMesh(face->gameObject(), m.build("face"), material);
  }

  CharacterColorCtr* colors = root->add<CharacterColorCtr>();
  colors->colorSet = colorSet();
  colors->_bodyRenderer = spine->gameObject()->component<engine::MeshRenderer>();
  colors->_faceRenderer = face->gameObject()->component<engine::MeshRenderer>();
  // This runs after all the meshes exist, because renderers added later would be missing from the
  // list. Spine and face have fields of their own and are left out, so no renderer is listed
  // twice.
  for (engine::MeshRenderer* r : root->componentsInChildren<engine::MeshRenderer>(true))
    if (r != colors->_bodyRenderer.get() && r != colors->_faceRenderer.get()) colors->_limbRenderers.push_back(r);
  const auto set = colorSet();
  const size_t k = size_t(std::max(look, 0));
  colors->skinColor = set->skinColorS[k % set->skinColorS.size()];
  colors->hairColor = set->hairColorS[k % set->hairColorS.size()];
  colors->colorA_Up = set->colorA_UpS[k % set->colorA_UpS.size()];

  // These targets hang from the root, not from the bones, so they can be moved independently of
  // the limbs. The head is the exception and uses its bone directly.
  rider->lhandPos = node("LHandPos", t, {0.2f, 1.0f, -0.22f});
  rider->rhandPos = node("RHandPos", t, {0.2f, 1.0f, 0.22f});
  rider->lfootPos = node("LFootPos", t, {0, 0.15f, -0.09f});
  rider->rfootPos = node("RFootPos", t, {0, 0.45f, 0.09f});
  rider->assPos = node("AssPos", t, {-0.3f, 0.92f, 0});
  rider->headPos = headBone;
  // The rag doll: a body on every bone and effector, kept kinematic (asleep) in the models so
  // nothing simulates until a rider is used; the binding tool joins limbs to effectors.
  engine::physics::RigidbodySettings asleep;
  asleep.isKinematic = true;
  asleep.mass = 3;
  for (engine::Transform* part : {hips, spine, headBone, lupper, rupper, lfore, rfore, lthigh, rthigh, lleg, rleg})
    part->gameObject()->add<engine::physics::Rigidbody>()->configure(asleep);
  for (const char* name : {"rider:LeftHand", "rider:RightHand", "rider:LeftFoot", "rider:RightFoot"}) {
    // The names must match those passed to part above, since the search result is used without a
    // null check.
    engine::GameObject* bone = t->findDeep(name)->gameObject();
    bone->add<engine::physics::Rigidbody>()->configure(asleep);
    if (std::string(name).find("Foot") != std::string::npos) bone->add<engine::physics::BoxCollider>()->setSize({0.2f, 0.07f, 0.09f});
  }
  auto* neck = headBone->gameObject()->add<engine::physics::ConfigurableJoint>();
  // The spine's body was added in the loop above, so the joint has something to connect to. Moving
  // this before that loop would break the link.
  neck->setConnectedBody(spine->gameObject()->component<engine::physics::Rigidbody>());
  for (engine::Transform* effector : {rider->lhandPos.get(), rider->rhandPos.get(), rider->lfootPos.get(), rider->rfootPos.get(), rider->assPos.get()})
    effector->gameObject()->add<engine::physics::Rigidbody>()->configure(asleep);
  // Runs once the bones, the effectors and their bodies are in place. It also has to precede the
  // loops that switch physics off, so that joints it creates are caught by them.
  auto* bind = root->add<CharacterEditorBind>();
  bind->GetHandsAndFoots();
  bind->BindLH();
  bind->BindRH();
  bind->BindLF();
  bind->BindRF();
  bind->BindAss();
  bind->SetHead();
  bind->SetCharacterCtr();
  // Nobody is thrown off a bike in a race, so the rag doll stays out of the simulation (no
  // cost per physics step) until something enables its bodies, joints and colliders.
  for (auto* c : root->componentsInChildren<engine::physics::Joint>(true)) c->setEnabled(false);
  for (auto* c : root->componentsInChildren<engine::physics::Collider>(true)) c->setEnabled(false);
  for (auto* c : root->componentsInChildren<engine::physics::Rigidbody>(true)) c->setEnabled(false);

  // The poses play only on the results screen; the animator starts switched off.
  auto* animator = root->add<engine::Animator>();
  // The animator sits on the root because the clip paths begin at the hips, one level below it.
  // All riders share one controller, so editing its states affects each of them.
  animator->setController(riderPoses());
  animator->setEnabled(false);

  engine::Transform* sweat = node("sweatVFX", headBone, {0, 0.2f, 0});
  auto* ps = sweat->gameObject()->add<engine::ParticleSystem>();
  ps->startColor = engine::Color(0.7f, 0.88f, 1.0f, 0.9f);
  ps->startLifetime = engine::MinMax{0.5f};
  ps->startSpeed = engine::MinMax{1.2f};
  ps->startSize = engine::MinMax{0.05f};
  ps->gravityModifier = 0.6f;
  ps->rateOverTime = 1;
  // With a multiplier of zero the base rate of 1 yields no particles. Raising the multiplier is
  // what starts the sweat.
  ps->rateMultiplier = 0;
  ps->maxParticles = 120;
  rider->sweatVFX = ps;
  return rider;
}

std::shared_ptr<ColorSet> colorSet() {
  // Every call returns this same instance, so a change to it reaches all holders.
  static std::shared_ptr<ColorSet> set = [] {
    auto s = std::make_shared<ColorSet>();
    using engine::Color;
    // Looks choose colours by index modulo the list length, so no list may be empty, and
    // reordering or resizing one changes the appearance of existing looks. With four skin tones,
    // look 5 uses entry 1.
    s->skinColorS = {Color::fromHex(0xF6D0B1), Color::fromHex(0xE0AC83), Color::fromHex(0xB97A50), Color::fromHex(0x8D5524)};
    s->lipColorS = {Color::fromHex(0xD9777F), Color::fromHex(0xC05A64), Color::fromHex(0xA8434F)};
    s->colorA_UpS = {Color::fromHex(0xFF595E), Color::fromHex(0x1982C4), Color::fromHex(0x8AC926), Color::fromHex(0xFFCA3A),
                     Color::fromHex(0x6A4C93)};
    s->colorB_DownS = {Color::fromHex(0x22223B), Color::fromHex(0x4A4E69), Color::fromHex(0x1D3557), Color::fromHex(0x283618)};
    s->colorC_ShoeS = {Color::fromHex(0xFFFFFF), Color::fromHex(0x111111), Color::fromHex(0xE63946)};
    s->colorD_detailS = {Color::fromHex(0xFFD166), Color::fromHex(0x06D6A0), Color::fromHex(0xEF476F), Color::fromHex(0x118AB2)};
    s->hairColorS = {Color::fromHex(0x2B1B17), Color::fromHex(0x6F4E37), Color::fromHex(0xD4A017), Color::fromHex(0xA52A2A)};
    return s;
  }();
  return set;
}

}  // namespace models
