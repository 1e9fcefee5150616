#pragma once
// A small lit scene for the render benchmark and the viewer: a ground, coloured spheres, a
// textured box, a particle fountain and a UI strip.
#include <memory>

#include "engine/render/render.h"

namespace demo {

struct Scene {
  engine::Camera* camera = nullptr;
  engine::ParticleSystem* particles = nullptr;
};

/// A UV sphere of about `triangles` triangles (smooth normals, uv set 0 and 1).
std::shared_ptr<engine::Mesh> sphere(int triangles);
/// A unit cube with per-face uvs and hard normals.
std::shared_ptr<engine::Mesh> cube();
/// A checker texture of `cells` x `cells` squares in two colours.
std::shared_ptr<engine::Texture> checker(int size, int cells, engine::Color a, engine::Color b);

/// Builds the scene in the current runtime: `spheres` lit spheres of `sphereTriangles`, a
/// fountain that keeps about `particles` alive, and (when `ui`) a full-screen UI overlay drawn
/// every frame by the caller through addUi().
Scene build(int spheres, int sphereTriangles, int particles);
/// Fills the UI list with a full-screen layer of `quads` quads (a panel, buttons, a bar).
void addUi(int width, int height, int quads);

}  // namespace demo
