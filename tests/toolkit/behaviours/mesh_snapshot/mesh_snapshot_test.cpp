/*
 * Takes a mesh that exists only in memory through a snapshot, a text store and a load, and
 * compares the rebuilt mesh with the original array by array. The snapshot component copies the
 * filter's mesh into its own stored fields, and loading the object builds a new mesh from them for
 * both the filter and the collider. The second test covers an object with no snapshot and
 * snapshots that fail.
 */
#include "toolkit/behaviours/mesh_snapshot/mesh_snapshot.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/serialize/serialize.h"

using namespace engine;
using Pelmar::Tools::EditMeshSave;

namespace {

// Two parts: a triangle and two lines, with uv sets 0 and 3.
std::shared_ptr<Mesh> editedMesh() {
  auto mesh = std::make_shared<Mesh>("edited");
  // The fourth vertex is used by the line part alone, so losing that part or its vertices shows up
  // in the comparison.
  mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.5f, -2}});
  mesh->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 1, 0}});
  mesh->setUVs(0, {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.5f}});
  // Values unlike those of set 0, with sets 1 and 2 left empty, so a set restored to the wrong
  // channel is noticed.
  mesh->setUVs(3, {{9, 9}, {8, 8}, {7, 7}, {6, 6}});
  mesh->setIndices({0, 2, 1}, MeshTopology::Triangles, 0);
  // Index pairs, one per line: 0 to 3 and 1 to 3.
  mesh->setIndices({0, 3, 1, 3}, MeshTopology::Lines, 1);
  return mesh;
}

// The object as mesh tools leave it: drawn, with a collider on the edited mesh.
TEST(EditMeshSaveTest, TheSnapshotIsRebuiltWithItsColliderAndStoresWithoutIssues) {
  Runtime rt;
  const auto mesh = editedMesh();
  GameObject* o = GameObject::create("edited");
  o->add<MeshFilter>()->setSharedMesh(mesh);
  o->add<MeshRenderer>();
  auto* collider = o->add<physics::MeshCollider>();
  collider->setSharedMesh(mesh);
  // Set so that the loaded collider can be seen to keep its own settings while its mesh is
  // replaced.
  collider->setIsTrigger(true);
  auto* snapshot = o->add<EditMeshSave>();
  // Fills the references from the components on the same object.
  snapshot->SetDefault();
  EXPECT_EQ(snapshot->meshFilter.get(), o->component<MeshFilter>());
  EXPECT_EQ(snapshot->meshCollider.get(), collider);
  snapshot->MeshSave();
  ASSERT_TRUE(snapshot->saved);
  // Holds the triangle part only; the line indices 0, 3, 1, 3 are not mixed in.
  EXPECT_EQ(snapshot->triangles, (std::vector<int>{0, 2, 1}));

  std::vector<serialize::Issue> issues;
  const std::string text = serialize::saveText(o, &issues);
  for (const auto& issue : issues) ADD_FAILURE() << "store: " << issue.text();
  // The original object goes before the load, so the result rests on the text alone; `mesh` stays
  // alive through the shared pointer for the comparisons.
  destroyImmediate(o);
  const auto loaded = serialize::load(text);
  ASSERT_TRUE(loaded) << loaded.error();
  for (const auto& issue : loaded->issues) ADD_FAILURE() << "load: " << issue.text();
  auto* filter = loaded->root->component<MeshFilter>();
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter->sharedMesh(), nullptr);
  auto* loadedCollider = loaded->root->component<physics::MeshCollider>();
  ASSERT_NE(loadedCollider, nullptr);
  EXPECT_TRUE(loadedCollider->isTrigger());
  // The same pointer, not just equal contents: one rebuilt mesh serves both components.
  EXPECT_EQ(loadedCollider->sharedMesh(), filter->sharedMesh());
  // The line part adds nothing to the collision shape.
  EXPECT_EQ(loadedCollider->triangles()->triangleCount(), 1u);
  const Mesh& rebuilt = *filter->sharedMesh();
  EXPECT_EQ(rebuilt.vertices(), mesh->vertices());
  EXPECT_EQ(rebuilt.normals(), mesh->normals());
  // Goes through every channel, so the empty ones must come back empty too.
  for (int channel = 0; channel < Mesh::kUvSets; ++channel)
    EXPECT_EQ(rebuilt.uv(channel), mesh->uv(channel)) << channel;
  ASSERT_EQ(rebuilt.subMeshCount(), 2);
  EXPECT_EQ(rebuilt.topology(0), MeshTopology::Triangles);
  EXPECT_EQ(rebuilt.indices(0), (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(rebuilt.topology(1), MeshTopology::Lines);
  EXPECT_EQ(rebuilt.indices(1), (std::vector<uint32_t>{0, 3, 1, 3}));
  EXPECT_NE(text.find("\"Lines\""), std::string::npos) << "topologies are stored by name";
}

TEST(EditMeshSaveTest, WithoutASnapshotTheMeshIsLeftAlone) {
  Runtime rt;
  const auto mesh = editedMesh();
  GameObject* o = GameObject::create("plain");
  o->add<MeshFilter>()->setSharedMesh(mesh);
  auto* snapshot = o->add<EditMeshSave>();
  // Adding the component without taking a snapshot must not swap the filter's mesh for an empty
  // one.
  EXPECT_EQ(o->component<MeshFilter>()->sharedMesh(), mesh);

  // A failed snapshot keeps the previous one and does not claim to be saved.
  GameObject* bare = GameObject::create("bare");
  auto* empty = bare->add<EditMeshSave>();
  // This object has no mesh filter, so there is nothing to copy.
  EXPECT_THROW(empty->MeshSave(), std::logic_error);
  EXPECT_FALSE(empty->saved);
  snapshot->MeshSave();
  // The second way to fail: the filter is there but has no mesh. The four vertices copied just
  // before must survive the attempt, so the arrays may not be cleared before the mesh has been
  // checked.
  o->component<MeshFilter>()->setSharedMesh(nullptr);
  EXPECT_THROW(snapshot->MeshSave(), std::logic_error);
  EXPECT_EQ(snapshot->vertices.size(), 4u);
}

}  // namespace
