#pragma once
// The procedural planet: a cube sphere of six grid faces pushed out to a radius, its shape and
// colour taken from two shared settings objects and built again when they change.
//
// Costs (bench/toolkit/geometry): a build at resolution r makes 6 r^2 vertices and 36 (r - 1)^2
// indices, linear in r^2; the six faces are built side by side on the job system (one after the
// other with DoJob::NoJobs), most of it in the normals. The face objects are made on the first
// build and reused by every later one.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace Pelmar {

/// The planet's shape settings (a shared settings object).
struct ShapeSettings {
  float planetRadius = 1;
};

/// The planet's colour settings (a shared settings object).
struct ColourSettings {
  engine::Color planetColour = engine::Color::white();
};

/// Places points of the unit sphere on the planet's surface.
class ShapeGenerator {
 public:
  explicit ShapeGenerator(std::shared_ptr<ShapeSettings> settings) : settings(std::move(settings)) {}
  /// pointOnUnitSphere times the planet's radius.
  engine::Vec3 CalculatePointOnPlanet(engine::Vec3 pointOnUnitSphere) const;

  std::shared_ptr<ShapeSettings> settings;
};

/// One of the cube's six faces: a resolution x resolution grid on the face of outward axis
/// `localUp`, each vertex pushed onto the sphere.
class TerrainFace {
 public:
  TerrainFace() = default;
  /// axisA = (localUp.y, localUp.z, localUp.x), axisB = localUp x axisA.
  TerrainFace(std::shared_ptr<ShapeGenerator> shapeGenerator, std::shared_ptr<engine::Mesh> mesh, int resolution,
              engine::Vec3 localUp);
  /// Rebuilds `mesh`: resolution^2 vertices, 6 (resolution - 1)^2 triangle indices, normals
  /// recalculated. A resolution below 2 is built as 2 (the grid divides by resolution - 1).
  void ConstructMesh();

  std::shared_ptr<ShapeGenerator> shapeGenerator;
  std::shared_ptr<engine::Mesh> mesh;
  int resolution = 2;
  engine::Vec3 localUp{0, 1, 0};
  engine::Vec3 axisA{1, 0, 0};
  engine::Vec3 axisB{0, 0, 1};
};

/// The planet component. GeneratePlanet builds it; OnShapeSettingsUpdated and
/// OnColourSettingsUpdated rebuild the shape or the colour while autoUpdate is on (called by
/// whoever changes the settings). The six faces are child objects named "mesh", each with a
/// mesh filter and a renderer drawing its own copy of `mat`.
class Planet : public engine::Component {
 public:
  std::shared_ptr<engine::Material> mat;
  int resolution = 10;
  bool autoUpdate = true;
  std::shared_ptr<ShapeSettings> shapeSettings;
  std::shared_ptr<ColourSettings> colourSettings;
  // Remember only whether an editor shows the settings folded out.
  bool shapeSettingsFoldout = false;
  bool colourSettingsFoldout = false;

  std::shared_ptr<ShapeGenerator> shapeGenerator;
  std::vector<engine::Ref<engine::MeshFilter>> meshFilters;
  std::vector<TerrainFace> terrainFaces;

  /// Builds the six faces and colours them. Throws std::invalid_argument, changing nothing, when
  /// shapeSettings or colourSettings is missing.
  void GeneratePlanet();
  /// With autoUpdate: rebuilds the faces from the shape settings.
  void OnShapeSettingsUpdated();
  /// With autoUpdate: colours the faces from the colour settings.
  void OnColourSettingsUpdated();

  /// The faces' outward axes in build order: up, down, left, right, forward, back.
  static const std::array<engine::Vec3, 6> kDirections;

 private:
  void Initialize();
  void GenerateMesh();
  void GenerateColours();
};

}  // namespace Pelmar
