/*
 * Checks the data side of meshes and materials without opening a GL context. Meshes take vertices
 * first and index lists second, then derive normals and bounds from them. Materials keep values
 * under hashed names. The last two tests follow sharing: renderers and filters hold a common asset
 * until their own copy is requested, and that copy then takes its place. Only those two need a
 * Runtime, since they create game objects.
 */
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

using namespace engine;

namespace {
// A unit quad in the xy plane facing -z (towards a camera at the origin looking +z), plus a
// lone vertex far away that no triangle uses.
std::shared_ptr<Mesh> quadFacingCamera() {
  auto m = std::make_shared<Mesh>("quad");
  m->setVertices({{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}, {1, -1, 5}, {7, 0, 0}});
  EXPECT_TRUE(m->setTriangles({0, 1, 2, 0, 2, 3}));
  return m;
}
}  // namespace

TEST(Mesh, NormalsFaceTheClockwiseSideAndUnusedVerticesGetNone) {
  auto m = quadFacingCamera();
  m->recalculateNormals();
  ASSERT_EQ(m->normals().size(), 5u);
  // For triangle 0, 1, 2 the edges (0, 2, 0) and (2, 2, 0) have the cross product (0, 0, -4),
  // which normalises to -z.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(glm::distance(m->normals()[size_t(i)], Vec3(0, 0, -1)), 0, 1e-6f) << i;
  // No face adds to this vertex, so its sum is zero; dividing by that length would give NaN
  // instead of a zero normal.
  EXPECT_EQ(m->normals()[4], Vec3(0));
}

TEST(Mesh, SmoothNormalsAverageSharedVerticesByArea) {
  // Two faces meet at vertex 0: a big one facing -z and a small one facing +x.
  Mesh m;
  m.setVertices({{0, 0, 0}, {0, 4, 0}, {4, 0, 0}, {0, 0, 1}, {0, 1, 0}});
  // The raw cross products are (0, 0, -16) and (-1, 0, 0), so their lengths carry the area. The
  // sum normalises to about (-0.06, 0, -1); equal weights would give z = -0.71 and fail the check
  // below.
  m.setTriangles({0, 1, 2, 0, 3, 4});
  m.recalculateNormals();
  const Vec3 n = m.normals()[0];
  EXPECT_NEAR(glm::length(n), 1, 1e-5f);
  EXPECT_LT(n.z, -0.9f);  // the big face dominates
  EXPECT_LT(n.x, 0.0f);
}

TEST(Mesh, BoundsFollowVerticesAndClearEmptiesEverything) {
  auto m = quadFacingCamera();
  // Bounds cover every vertex, used or not: the lone one at (7, 0, 0) pulls the minimum z to 0 and
  // the maximum x to 7.
  EXPECT_EQ(m->bounds().min(), Vec3(-1, -1, 0));
  EXPECT_EQ(m->bounds().max(), Vec3(7, 1, 5));
  m->setUVs(1, std::vector<Vec2>(5, Vec2(0.5f)));
  EXPECT_EQ(m->uv2().size(), 5u);
  const auto rev = m->revision();
  m->clear();
  // The number has to rise on clear, so that a holder of the old value can tell the data changed.
  EXPECT_GT(m->revision(), rev);
  EXPECT_EQ(m->vertexCount(), 0u);
  EXPECT_TRUE(m->uv2().empty());
  EXPECT_EQ(m->subMeshCount(), 0);
  EXPECT_EQ(m->bounds().size(), Vec3(0));
  EXPECT_EQ(m->name, "quad");
}

TEST(Mesh, SubMeshesKeepTopologyAndTrianglesSplitQuads) {
  Mesh m;
  m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  ASSERT_TRUE(m.setIndices({0, 1, 2, 3}, MeshTopology::Quads, 0));
  ASSERT_TRUE(m.setIndices({0, 2}, MeshTopology::Lines, 1));
  EXPECT_EQ(m.subMeshCount(), 2);
  EXPECT_EQ(m.topology(1), MeshTopology::Lines);
  // The quad is split along its 0-2 diagonal only in what triangles() returns. A line sub-mesh has
  // no triangles and gives an empty list.
  EXPECT_EQ(m.triangles(), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_TRUE(m.triangles(1).empty());
}

TEST(Mesh, BadIndicesAreRefusedAndKeepTheOldOnes) {
  Mesh m;
  m.setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  ASSERT_TRUE(m.setTriangles({0, 1, 2}));
  EXPECT_FALSE(m.setTriangles({0, 1, 3}));  // index past the last vertex
  EXPECT_FALSE(m.setTriangles({0, 1}));     // not a whole triangle
  // Lines take indices in pairs, so three are refused.
  EXPECT_FALSE(m.setIndices({0, 1, 2}, MeshTopology::Lines));
  // All three refused calls must leave the stored list untouched, so checking has to come before
  // writing.
  EXPECT_EQ(m.indices(0), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_TRUE(m.uv(8).empty());
}

TEST(Material, PropertiesByNameAndIdAreOneAndTheSame) {
  Material m("bike");
  m.setFloat("_Unlock", 0.2f);
  // The name is hashed to an id, so a value set by name is found by id and by constants such as
  // kUnlock.
  EXPECT_EQ(m.getFloat(Material::propertyId("_Unlock")), 0.2f);
  EXPECT_EQ(Material::kUnlock, nameHash("_Unlock"));
  // The second argument is the fallback for a property that was never set.
  EXPECT_EQ(m.getFloat("_Missing", 3), 3);
  m.setColor(Color::red());
  EXPECT_EQ(m.getColor("_Color"), Color::red());
  auto tex = std::make_shared<Texture>(2, 2);
  m.setTexture("_MainTex", tex);
  EXPECT_EQ(m.mainTexture(), tex);
  // Setting null counts as removing the texture.
  m.setTexture("_MainTex", nullptr);
  EXPECT_FALSE(m.hasTexture("_MainTex"));
}

TEST(MeshRenderer, MaterialIsCopiedOnFirstRequestOnly) {
  Runtime rt;
  auto shared = std::make_shared<Material>("rider");
  shared->setFloat("_SkinColor", 0);
  auto* a = GameObject::create("a")->add<MeshRenderer>();
  auto* b = GameObject::create("b")->add<MeshRenderer>();
  a->setSharedMaterial(shared);
  b->setSharedMaterial(shared);

  auto own = a->material();
  EXPECT_NE(own, shared);
  EXPECT_EQ(a->material(), own);  // the same copy on later requests
  // The copy replaces the shared material in this renderer, while b still holds the original.
  EXPECT_EQ(a->sharedMaterial(), own);
  own->setFloat("_SkinColor", -1);
  EXPECT_EQ(shared->getFloat("_SkinColor"), 0);
  EXPECT_EQ(b->sharedMaterial(), shared);

  // Handing the copy to another renderer as its shared material makes them draw alike.
  b->setSharedMaterial(own);
  EXPECT_EQ(b->sharedMaterial()->getFloat("_SkinColor"), -1);
}

TEST(MeshFilter, MeshIsCopiedOnFirstRequestAndCopiesOfTheObjectShareUntilAsked) {
  Runtime rt;
  auto shared = quadFacingCamera();
  auto* go = GameObject::create("model");
  auto* f = go->add<MeshFilter>();
  f->setSharedMesh(shared);
  // Cloned before the first mesh() call, so both filters still point at the one shared mesh.
  auto* clone = instantiate(go)->component<MeshFilter>();
  EXPECT_EQ(clone->sharedMesh(), shared);

  auto own = f->mesh();
  EXPECT_NE(own, shared);
  EXPECT_EQ(f->mesh(), own);
  // Emptying the copy must not reach the original, which keeps its 5 vertices.
  own->setVertices({});
  EXPECT_EQ(shared->vertexCount(), 5u);
  EXPECT_EQ(clone->sharedMesh(), shared);
}
