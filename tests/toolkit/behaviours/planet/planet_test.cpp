/*
 * Builds planets from six face meshes and checks their grid sizes, the direction and winding of
 * the faces, and what a rebuild keeps. The fixture makes a planet with its own settings and
 * material; a test then calls GeneratePlanet and reads the meshes back through meshFilters. Later
 * changes go through the shared settings objects followed by the matching update call.
 */
#include "toolkit/behaviours/planet/planet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/core.h"

using namespace engine;
using Pelmar::Planet;

namespace {

class PlanetTest : public ::testing::Test {
 protected:
  // The planet comes back configured but not built: it has no faces to look at until the test
  // calls GeneratePlanet.
  Planet* make(int resolution, float radius = 2) {
    auto* p = GameObject::create("planet")->add<Planet>();
    p->resolution = resolution;
    p->shapeSettings = std::make_shared<Pelmar::ShapeSettings>(Pelmar::ShapeSettings{radius});
    p->colourSettings = std::make_shared<Pelmar::ColourSettings>(Pelmar::ColourSettings{Color(0.2f, 0.4f, 0.6f, 1)});
    p->mat = std::make_shared<Material>("lit");
    return p;
  }
  Runtime rt_;
};

TEST_F(PlanetTest, FacesHoldTheirGridOnTheSphere) {
  struct Case {
    int resolution;
    // Per face, a resolution of n gives n * n vertices and (n - 1) * (n - 1) * 6 indices: for 10
    // that is 100 and 9 * 9 * 6 = 486.
    size_t vertices, indices;
  };
  // Below 2 the grid would divide by zero: it is built as 2.
  for (Case c : {Case{10, 100, 486}, {2, 4, 6}, {1, 4, 6}, {-5, 4, 6}}) {
    Planet* p = make(c.resolution, 2.5f);
    p->GeneratePlanet();
    ASSERT_EQ(p->meshFilters.size(), 6u);
    for (const auto& filter : p->meshFilters) {
      const Mesh& mesh = *filter->sharedMesh();
      ASSERT_EQ(mesh.vertexCount(), c.vertices) << c.resolution;
      EXPECT_EQ(mesh.indices().size(), c.indices) << c.resolution;
      EXPECT_EQ(mesh.normals().size(), c.vertices);
      for (Vec3 v : mesh.vertices()) ASSERT_NEAR(glm::length(v), 2.5f, 1e-5f) << c.resolution;
    }
  }
}

TEST_F(PlanetTest, TheSixFacesCoverTheCubeDirections) {
  Planet* p = make(3);
  p->GeneratePlanet();
  // The middle vertex of each 3 x 3 face lies on its outward axis, in the fixed order.
  for (size_t i = 0; i < 6; ++i) {
    // Index 4 is row 1, column 1 of the 3 x 3 grid: 1 * 3 + 1.
    const Vec3 centre = p->meshFilters[i]->sharedMesh()->vertices()[4];
    EXPECT_NEAR(glm::length(centre - 2.0f * Planet::kDirections[i]), 0, 1e-5f) << i;
    // The first axis is the direction with its components moved round by one place, so (0, 1, 0)
    // gives (1, 0, 0).
    EXPECT_EQ(p->terrainFaces[i].axisA,
              Vec3(Planet::kDirections[i].y, Planet::kDirections[i].z, Planet::kDirections[i].x));
  }
  const auto& first = p->meshFilters[0]->sharedMesh()->indices();
  // The first grid cell has corners 0, 1, 3 and 4. It is split along the diagonal from 0 to 4, and
  // this order fixes the winding of both triangles.
  EXPECT_EQ(std::vector<uint32_t>(first.begin(), first.begin() + 6), (std::vector<uint32_t>{0, 4, 3, 0, 1, 4}));
}

TEST_F(PlanetTest, RebuildsReuseTheFaceObjectsAndFollowTheSettings) {
  Planet* p = make(4);
  p->GeneratePlanet();
  Transform* t = p->transform();
  ASSERT_EQ(t->childCount(), 6u);
  const auto firstFilter = p->meshFilters[0];
  EXPECT_EQ(t->child(0)->gameObject()->name(), "mesh");

  p->shapeSettings->planetRadius = 5;
  p->OnShapeSettingsUpdated();
  p->colourSettings->planetColour = Color(1, 0, 0, 1);
  p->OnColourSettingsUpdated();
  // A full build after both update calls must still find the six existing faces rather than add to
  // them.
  p->GeneratePlanet();
  EXPECT_EQ(t->childCount(), 6u) << "no new faces";
  EXPECT_TRUE(p->meshFilters[0] == firstFilter);
  EXPECT_NEAR(glm::length(p->meshFilters[2]->sharedMesh()->vertices()[0]), 5, 1e-5f);
  for (const auto& filter : p->meshFilters) {
    auto material = filter->component<MeshRenderer>()->sharedMaterial();
    EXPECT_EQ(material->color(), Color(1, 0, 0, 1));
    EXPECT_NE(material, p->mat) << "each face draws its own copy";
  }

  p->autoUpdate = false;
  p->shapeSettings->planetRadius = 9;
  p->OnShapeSettingsUpdated();
  // The radius in the settings is now 9, but the vertices stay at 5 because the update call did
  // not rebuild.
  EXPECT_NEAR(glm::length(p->meshFilters[2]->sharedMesh()->vertices()[0]), 5, 1e-5f) << "autoUpdate off";

  p->colourSettings.reset();
  EXPECT_THROW(p->GeneratePlanet(), std::invalid_argument);
}

}  // namespace
