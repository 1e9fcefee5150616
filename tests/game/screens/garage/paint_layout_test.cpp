#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/content/models.h"
#include "game/models/bike_ctr.h"
#include "game/screens/garage/paint_stamp.h"
#include "mesh_parts.h"

namespace {

constexpr int kTex = models::PaintAtlas::kTexture, kBrush = 64;

// One shape of a paint mesh: the triangles joined through shared vertices.
struct Part {
  std::vector<uint32_t> triangles;   // first index of each triangle
  engine::Vec2 lo{1e9f}, hi{-1e9f};  // uv2 bounds in pixels
  engine::Vec3 centre{0};
};

std::vector<Part> partsOf(const engine::Mesh& mesh) {
  const auto& idx = mesh.indices();
  const std::vector<uint32_t> shape = gametest::shapeOfEachVertex(mesh);
  std::vector<Part> parts;
  std::vector<int> partOf(mesh.vertexCount(), -1);
  for (size_t t = 0; t < idx.size(); t += 3) {
    uint32_t r = shape[idx[t]];
    if (partOf[r] < 0) {
      partOf[r] = int(parts.size());
      parts.emplace_back();
    }
    Part& p = parts[size_t(partOf[r])];
    p.triangles.push_back(uint32_t(t));
    for (int k = 0; k < 3; ++k) {
      const engine::Vec2 uv = mesh.uv2()[idx[t + k]] * float(kTex);
      p.lo = glm::min(p.lo, uv);
      p.hi = glm::max(p.hi, uv);
      p.centre += mesh.vertices()[idx[t + k]];
    }
  }
  for (Part& p : parts) p.centre /= float(p.triangles.size() * 3);
  return parts;
}

// Alpha of the painted texture at a uv2 point.
float alphaAt(const std::vector<engine::Color32>& tex, engine::Vec2 uv) {
  const int x = std::clamp(int(uv.x * kTex), 0, kTex - 1), y = std::clamp(int(uv.y * kTex), 0, kTex - 1);
  return tex[size_t(y * kTex + x)].a;
}

}  // namespace

// Every bike: a dab in the middle of each long part colours a stripe of it and nothing of any
// other part, and every patch keeps a brush radius from the texture's edges.
TEST(PaintLayout, ADabOnAPartStaysOnThatPart) {
  const auto brush = paint::softDiscBrush(kBrush);
  std::vector<engine::Color> brushColors;
  for (auto c : brush) brushColors.push_back(engine::toColor(c));
  for (int id = 0; id < models::kBikeCount; ++id) {
    engine::Runtime rt;
    BikeCtr* bike = models::buildBike(id, nullptr);
    ASSERT_TRUE(bike);
    std::vector<const engine::Mesh*> meshes;
    for (auto* filter : bike->gameObject()->componentsInChildren<engine::MeshFilter>(true))
      if (filter->sharedMesh()) meshes.push_back(filter->sharedMesh().get());
    ASSERT_GE(meshes.size(), 4u);
    int longParts = 0;
    for (const engine::Mesh* mesh : meshes)
      for (const Part& part : partsOf(*mesh)) {
        EXPECT_GE(std::min(part.lo.x, part.lo.y), models::PaintAtlas::kGap - 0.5f) << mesh->name;
        EXPECT_LE(std::max(part.hi.x, part.hi.y), kTex - models::PaintAtlas::kGap + 0.5f) << mesh->name;
        const engine::Vec2 span = part.hi - part.lo;
        if (std::max(span.x, span.y) < 4 * kBrush - 1) continue;  // a fitting
        ++longParts;
        std::vector<engine::Color32> tex(size_t(kTex) * kTex, engine::Color32{255, 255, 255, 0});
        const engine::Vec2 mid = (part.lo + part.hi) * 0.5f / float(kTex);
        ASSERT_TRUE(paint::blendStamp(tex, kTex, paint::stampRect(mid.x, mid.y, kTex, kBrush), brushColors, kBrush));
        for (const engine::Mesh* other : meshes)
          for (const Part& o : partsOf(*other)) {
            const bool same = other == mesh && o.triangles == part.triangles;
            int painted = 0, total = 0;
            // Points spread over each triangle (a tube has vertices only at its ends).
            for (uint32_t t : o.triangles) {
              const auto& idx = other->indices();
              const engine::Vec2 a = other->uv2()[idx[t]], b = other->uv2()[idx[t + 1]], c = other->uv2()[idx[t + 2]];
              constexpr int n = 8;
              for (int i = 0; i <= n; ++i)
                for (int j = 0; i + j <= n; ++j, ++total)
                  painted += alphaAt(tex, a + (b - a) * (float(i) / n) + (c - a) * (float(j) / n)) > 0;
            }
            if (same) {
              EXPECT_GT(painted, 0) << mesh->name << " of bike " << id;
              EXPECT_LT(painted, total / 2) << mesh->name << " of bike " << id << ": the dab covers the whole part";
            } else {
              EXPECT_EQ(painted, 0) << "a dab on " << mesh->name << " reached " << other->name << " of bike " << id;
            }
          }
      }
    EXPECT_GE(longParts, 12) << "bike " << id;  // frame tubes, stays, fork, tyres and rims
  }
}

// The top tube is hit from the side and the hit lands in its own patch.
TEST(PaintLayout, TheTopTubeTakesPaint) {
  engine::Runtime rt;
  BikeCtr* bike = models::buildBike(0, nullptr);
  auto* filter = bike->bikeMain->gameObject()->component<engine::MeshFilter>();
  ASSERT_TRUE(filter && filter->sharedMesh());
  const auto parts = partsOf(*filter->sharedMesh());
  ASSERT_GE(parts.size(), 3u);
  const Part& top = parts[2];  // seat tube, down tube, top tube
  rt.frame(1.0 / 60);
  const engine::Vec3 at = bike->bikeMain->transformPoint(top.centre);
  auto hit = engine::physics::raycast(at - engine::Vec3(0, 0, 5), engine::Vec3(0, 0, 1), 10,
                                      engine::layers::mask({"paintCanvas"}));
  ASSERT_TRUE(hit);
  const engine::Vec2 uv = hit->textureCoord2 * float(kTex);
  EXPECT_GE(uv.x, top.lo.x - 0.5f);
  EXPECT_LE(uv.x, top.hi.x + 0.5f);
  EXPECT_GE(uv.y, top.lo.y - 0.5f);
  EXPECT_LE(uv.y, top.hi.y + 0.5f);
}
