/*
 * Builds a demo scene from generated meshes and textures, so it needs no asset files. build()
 * creates the camera, light, ground, balls, crate and particle fountain in the current runtime and
 * returns the camera and the particle system. The mesh and checker makers supply its geometry and
 * images, and two local helpers turn those into placed objects. UI is separate: addUi() only
 * appends quads to the shared UI draw list and touches no scene object.
 */
#include "demo_scene.h"

#include <cmath>

#include "engine/core/core.h"

using namespace engine;

namespace demo {

std::shared_ptr<Mesh> sphere(int triangles) {
  // rings x segments x 2 triangles (minus the pole caps' halves) is close to `triangles`.
  const int segments = std::max(8, int(std::sqrt(triangles)));
  // For 800 triangles there are 28 segments and 800 / 56 = 14 rings, giving 784. The minimums of 8
  // and 4 mean that even a request for 0 yields 64.
  const int rings = std::max(4, triangles / (2 * segments));
  std::vector<Vec3> pos;
  std::vector<Vec2> uv;
  std::vector<uint32_t> idx;
  // Both loops include their end, so the first and last columns share positions but have u = 0 and
  // u = 1. Without the extra column the texture would run backwards across the last segment.
  for (int r = 0; r <= rings; ++r) {
    const float v = float(r) / rings, theta = v * 3.14159265f;
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / segments, phi = u * 6.2831853f;
      // theta = 0 is the bottom pole, so v rises with height. The radius is 0.5, which makes an
      // object's scale its diameter.
      pos.push_back(
          {std::sin(theta) * std::cos(phi) * 0.5f, -std::cos(theta) * 0.5f, std::sin(theta) * std::sin(phi) * 0.5f});
      uv.push_back({u, v});
    }
  }
  const int row = segments + 1;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // b is the vertex one ring above a. With 28 segments, r = 1 and s = 2 give a = 31 and b =
      // 60. In the first and last rings one triangle of each pair has no area, because two of its
      // corners meet at the pole.
      const uint32_t a = uint32_t(r * row + s), b = a + uint32_t(row);
      idx.insert(idx.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  auto m = std::make_shared<Mesh>("sphere");
  m->setVertices(std::move(pos));
  // Set 1 must be filled first, since the next line moves uv away.
  m->setUVs(1, uv);
  m->setUVs(0, std::move(uv));
  m->setTriangles(std::move(idx));
  m->recalculateNormals();
  return m;
}

// Each face has its own four vertices, 24 in all, so normals aren't averaged across edges and
// every face gets the full uv square.
std::shared_ptr<Mesh> cube() {
  std::vector<Vec3> pos;
  std::vector<Vec2> uv;
  std::vector<uint32_t> idx;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Two axes across the face, ordered so the face winds clockwise seen from outside.
    const Vec3 a = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // The top and bottom faces use x for a because crossing their normal with the y axis would
    // give zero.
    const Vec3 b = glm::cross(n, a);
    const uint32_t base = uint32_t(pos.size());
    for (auto [i, j] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
      // For the +x face, a is +y and b is +z, so i = j = -1 gives (0.5, -0.5, -0.5) with uv (0,
      // 0).
      pos.push_back((n + a * float(i) + b * float(j)) * 0.5f);
      uv.push_back({(i + 1) * 0.5f, (j + 1) * 0.5f});
    }
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  auto m = std::make_shared<Mesh>("cube");
  m->setVertices(std::move(pos));
  m->setUVs(0, std::move(uv));
  m->setTriangles(std::move(idx));
  m->recalculateNormals();
  // Faces whose winding came out inverted show their normal flipped: fix by flipping those.
  auto tris = m->triangles();
  const auto& v = m->vertices();
  for (size_t t = 0; t < tris.size(); t += 3) {
    // The cube is centred on the origin, so an outward face normal has a positive dot product with
    // any of its corners. The first +x triangle gives (-1, 0, 0) and -0.5, so two of its indices
    // are swapped.
    const Vec3 fn = glm::cross(v[tris[t + 1]] - v[tris[t]], v[tris[t + 2]] - v[tris[t]]);
    if (glm::dot(fn, v[tris[t]]) < 0) std::swap(tris[t + 1], tris[t + 2]);
  }
  m->setTriangles(std::move(tris));
  // The normals computed earlier came from the old winding, so they must be rebuilt.
  m->recalculateNormals();
  return m;
}

std::shared_ptr<Texture> checker(int size, int cells, Color a, Color b) {
  auto t = std::make_shared<Texture>(size, size, TextureFormat::RGB8);
  // Multiplying before the integer division keeps cells even when size isn't a multiple of cells.
  // With size 128 and 8 cells, x = 20 falls in column 1. An odd column plus row takes a, an even
  // one b, so the first cell is b.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) t->setPixel(x, y, ((x * cells / size) + (y * cells / size)) % 2 ? a : b);
  t->apply();
  return t;
}

namespace {
// Mesh and material are attached as shared objects, so many placed objects can use one mesh.
// Rotation is left to the caller.
GameObject* place(const char* name, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vec3 p, Vec3 scale) {
  auto* go = GameObject::create(name);
  go->transform()->setPosition(p);
  go->transform()->setLocalScale(scale);
  go->add<MeshFilter>()->setSharedMesh(std::move(mesh));
  go->add<MeshRenderer>()->setSharedMaterial(std::move(mat));
  return go;
}

// Returns a new material on each call, so balls can differ in colour.
std::shared_ptr<Material> lit(Color c) {
  auto m = std::make_shared<Material>("lit");
  m->setColor(c);
  return m;
}
}  // namespace

Scene build(int spheres, int sphereTriangles, int particles) {
  Scene s;
  auto* camObject = GameObject::create("Main Camera");
  camObject->setTag("main");
  camObject->transform()->setPosition({0, 3.2f, -7.5f});
  camObject->transform()->setEulerAngles({16, 0, 0});
  s.camera = camObject->add<Camera>();
  s.camera->backgroundColor = Color::fromHex(0x9FD3F0);

  auto* sun = GameObject::create("Sun");
  sun->transform()->setEulerAngles({50, -30, 0});
  sun->add<Light>()->intensity = 1.0f;
  renderSettings().ambientSky = Color::fromHex(0xB8D4F0);
  renderSettings().ambientGround = Color::fromHex(0x6B5B4B);
  renderSettings().ambientIntensity = 0.55f;

  auto ground = std::make_shared<Material>("lit");
  ground->setMainTexture(checker(128, 8, Color::fromHex(0x7CC46A), Color::fromHex(0x69B35A)));
  // The top face lies at y = 0, the level on which the balls and the crate stand.
  place("Ground", cube(), ground, {0, -0.5f, 4}, {14, 1, 24});

  const Color palette[] = {Color::fromHex(0xFF5A5F), Color::fromHex(0xFFB400), Color::fromHex(0x00A699),
                           Color::fromHex(0x3D7BF7), Color::fromHex(0xB05BE0), Color::fromHex(0xFF8A3D),
                           Color::fromHex(0x2EC4B6), Color::fromHex(0xF25F9C)};
  // One mesh serves every ball, so the sphere count adds objects and materials but no geometry.
  auto ball = sphere(sphereTriangles);
  for (int i = 0; i < spheres; ++i) {
    // Four columns at x = -3, -1, 1 and 3, with rows 2.5 apart: i = 5 lands at x = -1, z = 4.
    // Scaled to 1.4, a ball has radius 0.7, so y = 0.7 rests it on the ground.
    const float x = -3.0f + 6.0f * float(i % 4) / 3.0f, z = 1.5f + 2.5f * float(i / 4);
    place("Ball", ball, lit(palette[i % 8]), {x, 0.7f, z}, Vec3(1.4f));
  }

  auto crate = std::make_shared<Material>("lit");
  crate->setMainTexture(checker(64, 4, Color::fromHex(0xF2E3C6), Color::fromHex(0xC9A66B)));
  auto* box = place("Crate", cube(), crate, {0, 0.75f, -1.2f}, Vec3(1.5f));
  box->transform()->setEulerAngles({0, 35, 0});

  auto* fx = GameObject::create("Fountain");
  // Just above the crate, whose top is at y = 1.5.
  fx->transform()->setPosition({0, 1.6f, -1.2f});
  fx->transform()->setEulerAngles({-90, 0, 0});  // +z turned to point up
  s.particles = fx->add<ParticleSystem>();
  s.particles->startLifetime = MinMax(0.8f, 1.2f);
  s.particles->startSpeed = MinMax(3, 5);
  s.particles->startSize = MinMax(0.15f, 0.3f);
  s.particles->startColor = Color::fromHex(0xFFB84D, 0.55f);
  s.particles->gravityModifier = 0.6f;
  s.particles->shapeAngle = 20;
  s.particles->rateOverTime = float(particles);  // about `particles` alive at a 1 s lifetime
  s.particles->play();
  return s;
}

void addUi(int width, int height, int quads) {
  auto& list = render::uiDrawList();
  // Listed in the same corner order as the positions in rect(), which must stay in step or the
  // image would turn or mirror.
  const std::array<Vec2, 4> uv{Vec2(0, 0), Vec2(0, 1), Vec2(1, 1), Vec2(1, 0)};
  auto rect = [&](float x, float y, float w, float h, Color32 c) {
    list.addQuad({Vec2(x, y), Vec2(x, y + h), Vec2(x + w, y + h), Vec2(x + w, y)}, uv, c, nullptr);
  };
  rect(0, 0, float(width), float(height), Color32{255, 255, 255, 18});  // a full-screen tint layer
  rect(0, float(height) - 140, float(width), 140, Color32{30, 40, 70, 200});
  // The tint and the bar use two quads, so 50 leaves 48 buttons in 8 rows. Below 2 those two are
  // still added.
  const int buttons = std::max(quads - 2, 0);
  for (int i = 0; i < buttons; ++i) {
    const int col = i % 6, rowIndex = i / 6;
    // Each button is 12 narrower than its column and 12 shorter than the 60 row pitch, leaving
    // equal gaps. col stops at 5, so the colour bytes stay within 155..255 and 120..220.
    rect(20.0f + col * (width - 40) / 6.0f, 40.0f + rowIndex * 60.0f, (width - 40) / 6.0f - 12, 48,
         Color32{uint8_t(255 - col * 20), uint8_t(120 + col * 20), 60, 230});
  }
}

}  // namespace demo
