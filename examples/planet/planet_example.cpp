// Planet: a cube sphere of six grid faces pushed out to a radius. Its shape and colour come from
// two settings objects; keys change them and the planet is built again through its update calls.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "examples/harness/harness.h"
#include "toolkit/behaviours/planet/planet.h"

using namespace engine;
using Pelmar::Planet;

namespace {

// The C key steps through this table modulo 5, so a change in its length has to be matched there.
const Color kColours[] = {Color::fromHex(0x3F88C5), Color::fromHex(0x44AF69), Color::fromHex(0xF8333C),
                          Color::fromHex(0xFCAB10), Color::fromHex(0xB8B8D1)};
// Vertices per face side. The ] and [ keys clamp their index to 0 to 7, the bounds of these eight
// entries.
const int kResolutions[] = {2, 3, 4, 6, 10, 16, 32, 64};

Planet* planet = nullptr;
int colour = 0;
int resolutionChoice = 3;  // 6 vertices per side: the faces' grid shows
double buildMs = 0;
bool showGrid = true;
GameObject* grid = nullptr;
// One mesh for the whole run: the grid object's MeshFilter shares it, and redrawGrid() refills it
// in place.
auto gridMesh = std::make_shared<Mesh>("face grids");

// The rows and columns of each face's vertex grid as lines just above the surface, so the six
// faces of the cube show.
void redrawGrid() {
  std::vector<Vec3> v;
  std::vector<Color> c;
  std::vector<uint32_t> lines;
  for (const auto& filter : planet->meshFilters) {
    const auto& points = filter->sharedMesh()->vertices();
    // The loops below read each face as r rows of r vertices, so r has to equal the side length
    // the face meshes were built with.
    const int r = std::max(planet->resolution, 2);
    // Indices count across all faces in one vertex list: at resolution 6 the second face starts at
    // 36, the third at 72.
    const auto base = uint32_t(v.size());
    for (Vec3 p : points) {
      // Scaled away from the planet's centre by 0.4 percent, about 0.006 at radius 1.6, so the
      // lines aren't lost in the surface.
      v.push_back(p * 1.004f);
      c.push_back(Color(0.05f, 0.08f, 0.15f, 1));
    }
    for (int y = 0; y < r; ++y)
      for (int x = 0; x < r; ++x) {
        // With r = 6, x = 2 and y = 1 give base + 8, joined to base + 9 beside it and base + 14 in
        // the next row.
        const uint32_t i = base + uint32_t(x + y * r);
        // The last column is skipped; otherwise its line would run across the face to the start of
        // the next row.
        if (x + 1 < r) lines.insert(lines.end(), {i, i + 1});
        if (y + 1 < r) lines.insert(lines.end(), {i, i + uint32_t(r)});
      }
  }
  // Emptied first, so indices from a finer grid don't outlast their vertices when the resolution
  // drops.
  gridMesh->clear();
  gridMesh->setVertices(std::move(v));
  gridMesh->setColors(std::move(c));
  gridMesh->setIndices(std::move(lines), MeshTopology::Lines);
  grid->setActive(showGrid);
}

// Times the planet's own update alone. The grid is redrawn afterwards because it copies the
// vertices that update leaves behind.
void rebuildShape() {
  const auto t0 = std::chrono::steady_clock::now();
  planet->OnShapeSettingsUpdated();
  buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  redrawGrid();
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "planet";
  ex.title = "Planet: a cube sphere from shape and colour settings";
  ex.about =
      "six grid faces of a cube pushed out to a radius, rebuilt when the settings change "
      "(toolkit/behaviours/planet)";
  ex.controls = {{"R / F", "radius up / down"},
                 {"] / [", "resolution up / down"},
                 {"C", "next colour"},
                 {"U", "automatic update on or off"},
                 {"G", "show or hide the face grids"}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({0, 1.0f, -5.2f});
    ctx.camera()->transform()->setEulerAngles({10, 0, 0});
    GameObject* o = GameObject::create("planet");
    o->transform()->setEulerAngles({20, 30, 0});
    planet = o->add<Planet>();
    planet->mat = examples::litMaterial(Color::white());
    // Resolution, material and both settings objects are filled in before GeneratePlanet() runs.
    planet->resolution = kResolutions[resolutionChoice];
    planet->shapeSettings = std::make_shared<Pelmar::ShapeSettings>(Pelmar::ShapeSettings{1.6f});
    planet->colourSettings = std::make_shared<Pelmar::ColourSettings>(Pelmar::ColourSettings{kColours[colour]});
    const auto t0 = std::chrono::steady_clock::now();
    planet->GeneratePlanet();
    buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // A child of the planet's object, so the lines turn with it and can use the faces' local
    // coordinates.
    grid = GameObject::create("face grids", o->transform());
    grid->add<MeshFilter>()->setSharedMesh(gridMesh);
    grid->add<MeshRenderer>()->setSharedMaterial(std::make_shared<Material>("unlit"));
    // Comes last, since it reads the generated face meshes and switches the grid object on or off.
    redrawGrid();
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::keyDown('r') || examples::keyDown('f')) {
      float& r = planet->shapeSettings->planetRadius;
      // Starting from 1.6, five presses of R reach the upper limit of 2.6 and six of F the lower
      // one of 0.4. R wins if both are down.
      r = std::clamp(r + (examples::keyDown('r') ? 0.2f : -0.2f), 0.4f, 2.6f);
      rebuildShape();
    }
    if (examples::keyDown(']') || examples::keyDown('[')) {
      resolutionChoice = std::clamp(resolutionChoice + (examples::keyDown(']') ? 1 : -1), 0, 7);
      planet->resolution = kResolutions[resolutionChoice];
      rebuildShape();
    }
    if (examples::keyDown('c')) {
      colour = (colour + 1) % 5;
      planet->colourSettings->planetColour = kColours[colour];
      // A colour change leaves the line grid and the shown build time as they were.
      planet->OnColourSettingsUpdated();
    }
    if (examples::keyDown('g')) {
      showGrid = !showGrid;
      // Redrawing also applies showGrid to the grid object.
      redrawGrid();
    }
    if (examples::keyDown('u')) planet->autoUpdate = !planet->autoUpdate;
    planet->transform()->rotate({0, 25 * Time::deltaTime(), 0}, true);
    // The vertex count in the status is worked out, not read from the meshes: resolution 6 gives 6
    // * 6 * 6 = 216.
    const int r = planet->resolution;
    ctx.setStatus(
        fmt::format("radius <color=#FFD24A>{:.1f}</color>   resolution <color=#FFD24A>{}</color>   "
                    "{} vertices   built in {:.2f} ms   automatic update {}",
                    planet->shapeSettings->planetRadius, r, 6 * r * r, buildMs,
                    planet->autoUpdate ? "<color=#7CFC9A>on</color>" : "<color=#FF8C69>off</color>"));
  };
  return examples::run(argc, argv, ex);
}
