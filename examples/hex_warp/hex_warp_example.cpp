// Hex warp: HexHelper's hexagon and quad operations on a chequered hexagon mesh. Left, the mesh
// as made, with the hexagon GetHexFromMesh reads from it (white), its long diagonal 0-3 and the
// two quads SplitHexToCube cuts it into (cyan, pink), and its bounding quad GetCubeFromMesh
// (grey). Right, a copy warped every frame by WarpHexMesh onto a hexagon whose corners wander:
// each vertex is carried from its half of the old hexagon to the same half of the new one by the
// projective quad-to-quad mapping, so the chequer bends with the outline. Space picks new
// corners, O scrambles their numbering (OrderHexPoints puts it right again), P pauses.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/input/input.h"
#include "engine/render/line_renderer.h"
#include "examples/harness/harness.h"
#include "toolkit/geometry/hex_helper/hex_helper.h"

using namespace engine;
using Pelmar::HexSphere::HexHelper;

namespace {

constexpr float kS = 0.8660254f;
const std::vector<Vec3> kHex = {{0, 0, 1}, {-kS, 0, 0.5f}, {-kS, 0, -0.5f}, {0, 0, -1}, {kS, 0, -0.5f}, {kS, 0, 0.5f}};
constexpr float kLeft = -1.25f, kRight = 1.25f;  // panel centres along x

struct State {
  std::shared_ptr<Mesh> source, warped;
  std::vector<Vec3> wobble;  // per corner: phase, speed, reach
  std::mt19937 rng{1};
  bool paused = false, scrambled = false;
  float time = 0;
  double warpUs = 0;
} state;

// Six sectors from the centre to each edge, cut into a triangle grid; every triangle has its own
// three vertices, coloured by a chequer of where it starts.
std::shared_ptr<Mesh> chequeredHexagon(int rows) {
  std::vector<Vec3> v;
  std::vector<Color> c;
  const Color a = Color::fromHex(0xF4A261), b = Color::fromHex(0x2A9D8F);
  auto tri = [&](Vec3 p, Vec3 q, Vec3 r) {
    const Vec3 m = (p + q + r) / 3.0f;
    const int cell = int(std::floor(m.x * 4 + 10)) + int(std::floor(m.z * 4 + 10));
    for (Vec3 x : {p, q, r}) {
      v.push_back(x);
      c.push_back(cell % 2 ? a : b);
    }
  };
  for (int s = 0; s < 6; ++s) {
    const Vec3 e0 = kHex[size_t(s)], e1 = kHex[size_t((s + 1) % 6)];
    auto at = [&](int i, int j) { return e0 * (float(i) / rows) + (e1 - e0) * (float(j) / rows); };
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j <= i; ++j) {
        tri(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        if (j < i) tri(at(i, j), at(i, j + 1), at(i + 1, j + 1));
      }
  }
  auto mesh = std::make_shared<Mesh>("chequered hexagon");
  std::vector<uint32_t> idx(v.size());
  for (uint32_t i = 0; i < idx.size(); ++i) idx[i] = i;
  mesh->setNormals(std::vector<Vec3>(v.size(), vec3::up));
  mesh->setVertices(std::move(v));
  mesh->setColors(std::move(c));
  mesh->setTriangles(std::move(idx));
  return mesh;
}

void pickWobble() {
  std::uniform_real_distribution<float> u(0, 1);
  state.wobble.clear();
  for (int i = 0; i < 6; ++i)
    state.wobble.push_back({u(state.rng) * 6.28f, 0.6f + u(state.rng), 0.2f + 0.2f * u(state.rng)});
}

// The wandering target: top and bottom move freely, the side pairs keep a common x so the
// outline stays a hexagon the mesh reading can number.
std::vector<Vec3> target(float t) {
  std::vector<Vec3> h = kHex;
  auto w = [&](int i) {
    const Vec3 k = state.wobble[size_t(i)];
    return k.z * std::sin(k.x + k.y * t);
  };
  h[0] += Vec3(w(0), 0, w(1));
  h[3] += Vec3(w(2), 0, -w(3));
  const float left = -w(4) * 0.8f, right = w(5) * 0.8f;
  h[1].x += left;
  h[2].x += left;
  h[4].x += right;
  h[5].x += right;
  h[1].z += w(1) * 0.5f;
  h[5].z -= w(2) * 0.5f;
  return h;
}

std::vector<Vec3> shifted(const std::vector<Vec3>& points, float x) {
  std::vector<Vec3> out;
  for (Vec3 p : points) out.push_back(p + Vec3(x, 0.02f, 0));  // just above the mesh
  return out;
}

// Debug lines are one pixel wide: three side by side read better in a picture.
void thickLine(Vec3 a, Vec3 b, Color c) {
  for (float o : {-0.006f, 0.0f, 0.006f}) Debug::drawLine(a + Vec3(o, 0, o), b + Vec3(o, 0, o), c);
}

void drawQuad(const std::vector<Vec3>& q, Color c) {
  for (size_t i = 0; i < q.size(); ++i) thickLine(q[i], q[(i + 1) % q.size()], c);
}

void drawPanel(const std::vector<Vec3>& hex, float x) {
  const std::vector<Vec3> h = shifted(hex, x);
  const auto [a, b, diagonal] = HexHelper::SplitHexToCube(h);
  (void)diagonal;
  // The halves drawn a little inside their own side, so both show along the shared diagonal.
  auto inset = [](std::vector<Vec3> q) {
    const Vec3 c = (q[0] + q[1] + q[2] + q[3]) / 4.0f;
    for (Vec3& p : q) p = c + (p - c) * 0.94f;
    return q;
  };
  drawQuad(inset(a), Color::fromHex(0x4CC9F0));
  drawQuad(inset(b), Color::fromHex(0xF72585));
  HexHelper::DrawHex(h);  // the outline itself, white
  for (size_t i = 0; i < h.size(); ++i) thickLine(h[i], h[(i + 1) % h.size()], Color::white());
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "hex_warp";
  ex.title = "Hex warp: hexagon and quad operations";
  ex.about = "a hexagon mesh read, split into two quads and warped vertex by vertex onto a moving hexagon (HexHelper)";
  ex.controls = {{"Space", "new corners for the target"},
                 {"O", "scramble the target's numbering (OrderHexPoints restores it)"},
                 {"P", "pause"}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({0, 3.3f, 0.1f});
    ctx.camera()->transform()->setEulerAngles({90, 0, 0});
    state.source = chequeredHexagon(30);
    state.warped = std::make_shared<Mesh>(*state.source);
    for (auto [mesh, x] : {std::pair{state.source, kLeft}, std::pair{state.warped, kRight}}) {
      auto* go = GameObject::create("Hexagon");
      go->transform()->setPosition({x, 0, 0});
      go->add<MeshFilter>()->setSharedMesh(mesh);
      go->add<MeshRenderer>()->setSharedMaterial(examples::litMaterial(Color::white()));
    }
    pickWobble();
    state.time = 1.3f;  // a picture with the corners well away from home
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::keyDown(input::keys::kSpace)) pickWobble();
    if (examples::keyDown('o')) state.scrambled = !state.scrambled;
    if (examples::keyDown('p')) state.paused = !state.paused;
    if (!state.paused) state.time += float(Time::deltaTime());

    const std::vector<Vec3> mine = HexHelper::GetHexFromMesh(*state.source);
    std::vector<Vec3> goal = target(state.time);
    if (state.scrambled) {
      // Numbered from another corner and the other way round, as a caller might hold it...
      std::rotate(goal.begin(), goal.begin() + 2, goal.end());
      std::reverse(goal.begin(), goal.end());
    }
    // ...which OrderHexPoints aligns with the mesh's own numbering (a reversal takes one call,
    // the rotation a second).
    goal = HexHelper::OrderHexPoints(HexHelper::OrderHexPoints(goal, mine), mine);

    *state.warped = *state.source;
    const auto t0 = std::chrono::steady_clock::now();
    HexHelper::WarpHexMesh(*state.warped, goal);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    state.warpUs = state.warpUs == 0 ? us : state.warpUs * 0.9 + us * 0.1;

    drawPanel(mine, kLeft);
    drawQuad(shifted(HexHelper::GetCubeFromMesh(*state.source), kLeft), Color::fromHex(0x9AA5B1));
    drawPanel(goal, kRight);
    drawQuad(shifted(HexHelper::GetCubeFromHex(goal), kRight), Color::fromHex(0x9AA5B1));

    ctx.setStatus(fmt::format(
        "left: as made, split into <color=#4CC9F0>two</color> <color=#F72585>quads</color>, bounds in grey\n"
        "right: warped, {} vertices in <color=#7CFC9A>{:.0f} µs</color>{}",
        state.warped->vertexCount(), state.warpUs, state.scrambled ? ", numbering re-ordered" : ""));
  };
  return examples::run(argc, argv, ex);
}
