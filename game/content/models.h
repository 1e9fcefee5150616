#pragma once
// Procedural bike and rider models, used by the room, the race and the garage.
//
// A bike: root with BikeCtr; children bikeBody (the rocking frame) > bikeMain (main renderer),
// the crank frontWheelAxit with the pedals lfootPos/rfootPos under its arms, grips, the seat
// assPos > assPosInner, headPos, wheels wheelF/wheelB whose centre height equals their radius,
// and the smoke effect. A rider: a rag-doll hierarchy (hips, spine, head, arms, hands, legs,
// feet) with CharacterCtr, CharacterColorCtr and the five effectors.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/fwd.h"

class BikeCtr;
class CharacterCtr;
class ColorSet;

namespace models {

/// Where the parts of one bike sit in its 512 x 512 paint texture (uv set 1). The brush is 64 px
/// wide, so a long part (a tube, a tyre) gets a patch 256 px along its length, where a dab covers
/// a quarter of it and a stroke across the part stays a stripe; small fittings get 16 px squares.
/// Every patch keeps 32 px (a brush radius) from its neighbours and from the texture's edges, so
/// a dab on one part never reaches another and is never shifted by the texture's border.
class PaintAtlas {
 public:
  static constexpr int kTexture = 512, kGap = 32, kLong = 256, kThin = 16;
  /// A patch in texture coordinates; `vertical` when its long side runs along v.
  struct Patch {
    engine::Rect uv{0, 0, 0, 0};
    bool vertical = false;
  };
  /// The next free patch for a long part (14 in all), or a small one when they are used up.
  Patch longPatch();
  /// The next free 16 x 16 patch (16 in all); the last one is shared once they are used up.
  Patch smallPatch();

 private:
  int longUsed_ = 0, smallUsed_ = 0;
};

/// Collects procedural shapes into one mesh. Every vertex gets a vertex colour, uv set 0 and
/// uv set 1 (uv2): uv2 places each shape in its own patch of the bike's paint texture (see
/// PaintAtlas), so paint never lands on two places at once. uv0 equals uv2 unless a fixed
/// uv is set (the riders point whole parts at one palette cell).
class MeshBuilder {
 public:
  void setColor(engine::Color c) { color_ = c; }
  /// The paint patch of the following shapes; a shape's length runs along the patch's long side.
  void setPatch(PaintAtlas::Patch patch) { patch_ = patch; }
  void setFixedUv(engine::Vec2 uv) { fixedUv_ = uv; }
  /// Axis-aligned box (then rotated) by centre and full size.
  void box(engine::Vec3 center, engine::Vec3 size, engine::Quat rotation = engine::Quat(1, 0, 0, 0));
  /// Open cylinder from a to b.
  void tube(engine::Vec3 a, engine::Vec3 b, float radius, int segments);
  /// Ring in the x-y plane around `center` (axis z), like a wheel.
  void torus(engine::Vec3 center, float major, float minor, int around, int tubeSegments);
  /// Ellipsoid with the given radii.
  void sphere(engine::Vec3 center, engine::Vec3 radii, int segments);
  size_t vertexCount() const { return positions_.size(); }
  std::shared_ptr<engine::Mesh> build(const std::string& name) const;

 private:
  uint32_t vertex(engine::Vec3 p, engine::Vec3 n, engine::Vec2 paint);
  void tri(uint32_t a, uint32_t b, uint32_t c);
  std::vector<engine::Vec3> positions_, normals_;
  std::vector<engine::Color> colors_;
  std::vector<engine::Vec2> uv0_, uv2_;
  std::vector<uint32_t> indices_;
  engine::Color color_ = engine::Color::white();
  PaintAtlas::Patch patch_{{0, 0, 1, 1}, false};
  std::optional<engine::Vec2> fixedUv_;
};

/// Puts a mesh and a shared material on an object (adding filter and renderer when missing).
engine::MeshRenderer* attachMesh(engine::GameObject* object, std::shared_ptr<engine::Mesh> mesh,
                                 std::shared_ptr<engine::Material> material);
/// A new child object of `parent` at `local`; returns its transform.
engine::Transform* node(const std::string& name, engine::Transform* parent, engine::Vec3 local);
/// A material of one colour on the given shader ("lit", "unlit", ...).
std::shared_ptr<engine::Material> flatMaterial(engine::Color color, const char* shader = "lit");

inline constexpr int kBikeCount = 7;

/// Wheel radius of bike `bikeID` (0..6) in model units.
float wheelRadius(int bikeID);
/// Builds bike `bikeID` (0..6, clamped) under `parent`; returns its BikeCtr.
BikeCtr* buildBike(int bikeID, engine::Transform* parent);
/// Builds a rider under `parent`; `look` (0..) varies the authored colours.
CharacterCtr* buildRider(int look, engine::Transform* parent);
/// A copy of rider model `look` under `parent`. Each look is built once per run (its binding
/// tool runs then) and kept, switched off, across scene loads; scenes take copies of it.
CharacterCtr* copyRider(int look, engine::Transform* parent);
/// The shared colour asset with seven filled slot lists.
std::shared_ptr<ColorSet> colorSet();

}  // namespace models
