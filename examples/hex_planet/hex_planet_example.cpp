// Hex planet: a hex sphere built by HexSphere::HexSphereBuild and drawn as one mesh, its tiles
// coloured like land, sea and ice. Drag to turn it, the wheel or a pinch zooms, a click on a tile
// highlights it (yellow) and the neighbours its NeighbourIds name (orange); the twelve pentagons
// are tinted violet. Keys 1-6 rebuild it at 3, 6, 12, 24, 50 or 100 divisions, T changes the tile
// size; the tile count and the build time are on screen.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/input.h"
#include "examples/harness/harness.h"
#include "toolkit/geometry/hex_sphere/hex_sphere.h"

using namespace engine;
using Pelmar::HexSphere::HexSphere;

namespace {

constexpr int kDivisionChoices[] = {3, 6, 12, 24, 50, 100};
constexpr float kSizeChoices[] = {0.92f, 1.0f, 0.75f, 0.5f};
constexpr float kRadius = 2;  // corners lie at radius × 0.5 = 1

struct Planet {
  HexSphere sphere;
  std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>("hex planet");
  std::vector<Color> baseColors;      // per vertex
  std::vector<uint32_t> firstVertex;  // per tile
  std::unordered_map<std::string, int> tileOfId;
  Transform* body = nullptr;
  int divisions = 12, sizeChoice = 0, selected = -1;
  double buildMs = 0;
  float distance = 2.7f;
  Quat turn = identityQuat();
} planet;

// A smooth "terrain" value on the unit sphere from a few waves.
float terrain(Vec3 d) {
  return std::sin(3.1f * d.x + 1.3f) * std::cos(2.7f * d.y - 0.4f) + 0.6f * std::sin(4.3f * d.z + 2.1f * d.x) +
         0.35f * std::cos(7.9f * d.y + 3.3f * d.z) + 0.2f * std::sin(11.0f * d.x - 6.0f * d.z);
}

Color tileColor(Vec3 centroid, bool pentagon) {
  const Vec3 d = normalized(centroid);
  if (pentagon) return Color::fromHex(0x9B5DE5);
  if (std::abs(d.y) > 0.86f) return Color::fromHex(0xF1F5F9);  // ice caps
  const float h = terrain(d);
  if (h < -0.35f) return Color::fromHex(0x1D4E89);
  if (h < 0.05f) return Color::fromHex(0x2A7FBA);
  if (h < 0.2f) return Color::fromHex(0xE9D8A6);
  if (h < 0.7f) return Color::fromHex(0x57A773);
  if (h < 1.05f) return Color::fromHex(0x2D6A4F);
  return Color::fromHex(0x8D8D8D);
}

void paint() {
  std::vector<Color> colors = planet.baseColors;
  if (planet.selected >= 0) {
    const auto tiles = planet.sphere.Tiles();
    auto fill = [&](int tile, Color c) {
      const int count = tiles[size_t(tile)].edgeCount();
      for (int k = 0; k < count; ++k) colors[planet.firstVertex[size_t(tile)] + size_t(k)] = c;
    };
    for (const std::string& id : tiles[size_t(planet.selected)].NeighbourIds())
      fill(planet.tileOfId.at(id), Color::fromHex(0xFF8C42));
    fill(planet.selected, Color::fromHex(0xFFD23F));
  }
  planet.mesh->setColors(std::move(colors));
}

void build() {
  const auto t0 = std::chrono::steady_clock::now();
  planet.sphere.HexSphereBuild(kRadius, planet.divisions, kSizeChoices[planet.sizeChoice]);
  planet.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  const auto& details = *planet.sphere.MeshDetails();
  const auto tiles = planet.sphere.Tiles();
  std::vector<Vec3> normals(details.Vertices().size());
  planet.baseColors.assign(details.Vertices().size(), Color::white());
  planet.firstVertex.clear();
  planet.tileOfId.clear();
  uint32_t v = 0;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const auto tile = tiles[i];
    planet.firstVertex.push_back(v);
    planet.tileOfId[tile.myCenterId()] = int(i);
    const Vec3 up = normalized(tile.Centroid());  // flat tiles: one normal each
    const Color c = tileColor(tile.Centroid(), tile.edgeCount() == 5);
    for (int k = 0; k < tile.edgeCount(); ++k, ++v) {
      normals[v] = up;
      planet.baseColors[v] = c;
    }
  }
  std::vector<uint32_t> indices(details.Triangles().begin(), details.Triangles().end());
  planet.mesh->clear();
  planet.mesh->setVertices(details.Vertices());
  planet.mesh->setNormals(std::move(normals));
  planet.mesh->setTriangles(std::move(indices));
  planet.selected = std::min<int>(planet.selected, int(tiles.size()) - 1);
  paint();
}

// The tile under a screen point: where the ray meets the unit sphere, turned into the planet's
// frame, and the tile whose centroid points closest to there.
int pick(const examples::Context& ctx, Vec2 screen) {
  const Ray ray = ctx.camera()->screenPointToRay(screen);
  const Vec3 o = ray.origin - planet.body->position();
  const float b = glm::dot(o, ray.direction), c = glm::dot(o, o) - 1;
  const float disc = b * b - c;
  if (disc < 0) return -1;
  const Vec3 hit = o + ray.direction * (-b - std::sqrt(disc));
  const Vec3 local = glm::inverse(planet.body->rotation()) * hit;
  int best = -1;
  float bestDot = -2;
  const auto tiles = planet.sphere.Tiles();
  for (size_t i = 0; i < tiles.size(); ++i) {
    const float d = glm::dot(normalized(tiles[i].Centroid()), local);
    if (d > bestDot) {
      bestDot = d;
      best = int(i);
    }
  }
  return best;
}

void placeCamera(examples::Context& ctx) {
  ctx.camera()->transform()->setPosition({0, 0, -planet.distance});
  ctx.camera()->transform()->setEulerAngles({0, 0, 0});
  planet.body->setRotation(planet.turn);
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "hex_planet";
  ex.title = "Hex planet: a hex-tiled sphere";
  ex.about = "HexSphere tiles (12 pentagons, the rest hexagons) as one mesh; click a tile to see it and its neighbours";
  ex.controls = {{"drag", "turn the planet"},
                 {"wheel / pinch", "zoom"},
                 {"click", "highlight a tile and its neighbours"},
                 {"1-6", "rebuild at 3, 6, 12, 24, 50, 100 divisions"},
                 {"T", "change the tile size"}};
  ex.build = [](examples::Context& ctx) {
    // A dark core shows through the gaps between the tiles.
    examples::spawn("Core", examples::sphereMesh(), Color::fromHex(0x1B1B2F), Vec3(0), Vec3(1.96f));
    auto* go = GameObject::create("Hex planet");
    go->add<MeshFilter>()->setSharedMesh(planet.mesh);
    go->add<MeshRenderer>()->setSharedMaterial(examples::litMaterial(Color::white()));
    planet.body = go->transform();
    build();
    // Open on a pentagon of the equator (tile "8") turned towards the camera, north pole tipped
    // towards the viewer.
    planet.selected = 8;
    const Vec3 toward = normalized(planet.sphere.Tiles()[8].Centroid());
    const float yaw = std::atan2(toward.x, toward.z) * kRad2Deg;  // about y, until it faces -z
    planet.turn = angleAxis(-10, vec3::right) * angleAxis(180 - yaw, vec3::up);
    paint();
    placeCamera(ctx);
  };
  ex.update = [](examples::Context& ctx) {
    for (int i = 0; i < 6; ++i)
      if (examples::keyDown('1' + i) && planet.divisions != kDivisionChoices[i]) {
        planet.divisions = kDivisionChoices[i];
        build();
      }
    if (examples::keyDown('t')) {
      planet.sizeChoice = (planet.sizeChoice + 1) % 4;
      build();
    }
    // Turning: the drag's pixels become degrees about the camera's up and right axes.
    static Vec2 last{0}, downAt{0};
    static bool dragged = false;
    if (input::touchCount() >= 2) {
      const Touch a = input::touch(0), b = input::touch(1);
      const float now = glm::length(a.position - b.position);
      const float before = glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
      if (before > 1) planet.distance = glm::clamp(planet.distance * before / now, 1.3f, 8.0f);
      dragged = true;
    } else if (input::pointerDown()) {
      last = downAt = input::pointerPosition();
      dragged = false;
    } else if (input::pointerHeld()) {
      const Vec2 p = input::pointerPosition(), d = p - last;
      last = p;
      if (glm::length(p - downAt) > 6) dragged = true;
      const float k = 0.25f * planet.distance / 2.7f;
      planet.turn = angleAxis(-d.x * k, vec3::up) * angleAxis(d.y * k, vec3::right) * planet.turn;
    } else if (input::pointerUp() && !dragged) {
      planet.selected = pick(ctx, input::pointerPosition());
      paint();
    }
    if (float w = input::mouseWheelDelta(); w != 0)
      planet.distance = glm::clamp(planet.distance * std::pow(0.9f, w), 1.3f, 8.0f);
    placeCamera(ctx);

    const auto tiles = planet.sphere.Tiles();
    std::string selection = "click a tile";
    if (planet.selected >= 0) {
      const auto t = tiles[size_t(planet.selected)];
      selection = fmt::format("tile \"{}\": {} corners, <color=#FF8C42>{} neighbours</color>", t.myCenterId(),
                              t.edgeCount(), t.NeighbourIds().size());
    }
    ctx.setStatus(
        fmt::format("<color=#FFD24A>{}</color> tiles ({} pentagons)   divisions {}   tile size {}   build "
                    "<color=#7CFC9A>{:.1f} ms</color>   {}",
                    tiles.size(), 12, planet.divisions, kSizeChoices[planet.sizeChoice], planet.buildMs, selection));
  };
  return examples::run(argc, argv, ex);
}
