/*
 * Builds a planet from six square grids, one for each side of a cube, with every grid point pushed
 * out onto a sphere. Initialize pairs each face object's mesh with a TerrainFace, GenerateMesh
 * fills those meshes, and GenerateColours tints the materials. Initialize has to come first, since
 * the other two work on the lists it prepares. The update methods repeat only the part that their
 * settings affect, and only while autoUpdate is on.
 */
#include "toolkit/behaviours/planet/planet.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/jobs/jobs.h"
#include "toolkit/jobs/do_job/do_job.h"

using engine::Vec3;

namespace Pelmar {

// Index i here belongs to meshFilters[i] and terrainFaces[i], so reordering the directions would
// move existing face objects to other sides.
const std::array<Vec3, 6> Planet::kDirections = {Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(-1, 0, 0),
                                                 Vec3(1, 0, 0), Vec3(0, 0, 1),  Vec3(0, 0, -1)};

// Expects a vector of length 1; a radius of 5 then puts the point 5 units from the centre.
Vec3 ShapeGenerator::CalculatePointOnPlanet(Vec3 pointOnUnitSphere) const {
  if (!settings) throw std::invalid_argument("ShapeGenerator has no shape settings");
  return pointOnUnitSphere * settings->planetRadius;
}

// Shifting the components of an axis direction gives a perpendicular one, and the cross product
// gives the third: up (0, 1, 0) yields axisA (1, 0, 0) and axisB (0, 0, -1). A slanted direction
// would not guarantee right angles.
TerrainFace::TerrainFace(std::shared_ptr<ShapeGenerator> generator, std::shared_ptr<engine::Mesh> faceMesh,
                         int faceResolution, Vec3 up)
    : shapeGenerator(std::move(generator)),
      mesh(std::move(faceMesh)),
      resolution(faceResolution),
      localUp(up),
      axisA(up.y, up.z, up.x),
      axisB(glm::cross(up, axisA)) {}

void TerrainFace::ConstructMesh() {
  if (!shapeGenerator || !mesh) throw std::invalid_argument("TerrainFace needs a shape generator and a mesh");
  // Below 2 the grid would divide by resolution - 1 = 0 and fill the mesh with NaN.
  const int r = std::max(resolution, 2);
  std::vector<Vec3> vertices(size_t(r) * size_t(r));
  std::vector<uint32_t> triangles;
  triangles.reserve(size_t(r - 1) * size_t(r - 1) * 6);
  const float last = float(r - 1);
  for (int y = 0; y < r; ++y)
    for (int x = 0; x < r; ++x) {
      const uint32_t i = uint32_t(x + y * r);
      // Maps the grid index to -1 to 1 across the cube side: with r = 3, x = 0, 1, 2 gives -1, 0,
      // 1. Both edges are hit exactly, so neighbouring faces meet.
      const float a = (float(x) / last - 0.5f) * 2;
      const float b = (float(y) / last - 0.5f) * 2;
      const Vec3 pointOnUnitCube = localUp + a * axisA + b * axisB;
      vertices[i] = shapeGenerator->CalculatePointOnPlanet(engine::normalized(pointOnUnitCube));
      // Points in the last column and row start no square, which leaves (r - 1) * (r - 1) squares
      // of six indices, as reserved above.
      if (x != r - 1 && y != r - 1) {
        const uint32_t ur = uint32_t(r);
        // Two triangles share the diagonal from i to i + r + 1: for r = 3 and i = 0 they are 0, 4,
        // 3 and 0, 1, 4.
        triangles.insert(triangles.end(), {i, i + ur + 1, i + ur, i, i + 1, i + ur + 1});
      }
    }
  mesh->clear();
  mesh->setVertices(std::move(vertices));
  mesh->setTriangles(std::move(triangles));
  mesh->recalculateNormals();
}

void Planet::Initialize() {
  shapeGenerator = std::make_shared<ShapeGenerator>(shapeSettings);
  // A stored list of another length (an older save) is fitted to the six faces.
  if (meshFilters.size() != 6) meshFilters.resize(6);
  terrainFaces.assign(6, TerrainFace());
  for (size_t i = 0; i < 6; ++i) {
    // Existing faces are reused, so repeated generation does not pile up child objects.
    if (!meshFilters[i]) {
      engine::GameObject* face = engine::GameObject::create("mesh", transform());
      auto* renderer = face->add<engine::MeshRenderer>();
      // Each face gets its own copy, so tinting it later leaves the template material unchanged.
      renderer->setSharedMaterial(mat ? std::make_shared<engine::Material>(*mat)
                                      : std::make_shared<engine::Material>());
      auto* filter = face->add<engine::MeshFilter>();
      filter->setSharedMesh(std::make_shared<engine::Mesh>());
      meshFilters[i] = filter;
    }
    if (!meshFilters[i]->sharedMesh()) meshFilters[i]->setSharedMesh(std::make_shared<engine::Mesh>());
    // The face shares the filter's mesh, so what ConstructMesh writes appears on the object
    // directly.
    terrainFaces[i] = TerrainFace(shapeGenerator, meshFilters[i]->sharedMesh(), resolution, kDirections[i]);
  }
}

namespace {
// The six faces touch only their own meshes, so they are built side by side on the job system.
struct ConstructFaces {
  TerrainFace* faces;
  void execute(int i) { faces[i].ConstructMesh(); }
};
}  // namespace

void Planet::GenerateMesh() {
  // Checked for all faces before any is built, so a missing part throws here and not inside a job,
  // with no mesh changed yet.
  for (const TerrainFace& face : terrainFaces)
    if (!face.shapeGenerator || !face.mesh)
      throw std::invalid_argument("TerrainFace needs a shape generator and a mesh");
  if (DoJob::NoJobs) {
    for (TerrainFace& face : terrainFaces) face.ConstructMesh();
    return;
  }
  // Waits for all faces: the job holds a bare pointer into terrainFaces, which must not be resized
  // meanwhile, and the meshes are complete on return.
  engine::scheduleParallelFor(ConstructFaces{terrainFaces.data()}, int(terrainFaces.size()), 1).complete();
}

void Planet::GenerateColours() {
  for (const auto& filter : meshFilters)
    if (filter)
      if (auto* renderer = filter->component<engine::MeshRenderer>())
        if (const auto& material = renderer->sharedMaterial()) material->setColor(colourSettings->planetColour);
}

void Planet::GeneratePlanet() {
  // Tested before Initialize so that a failure creates no face objects.
  if (!shapeSettings || !colourSettings) throw std::invalid_argument("Planet needs its shape and colour settings");
  Initialize();
  GenerateMesh();
  GenerateColours();
}

void Planet::OnShapeSettingsUpdated() {
  if (!autoUpdate) return;
  if (!shapeSettings) throw std::invalid_argument("Planet needs its shape settings");
  Initialize();
  GenerateMesh();
}

void Planet::OnColourSettingsUpdated() {
  if (!autoUpdate) return;
  if (!colourSettings) throw std::invalid_argument("Planet needs its colour settings");
  // Ensures that the face objects exist to be tinted; the mesh shapes are not rebuilt here.
  Initialize();
  GenerateColours();
}

}  // namespace Pelmar
