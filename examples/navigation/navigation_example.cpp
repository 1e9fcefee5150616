// Navigation: a navigation mesh baked at start from a floor and eight boxes, drawn over them;
// agents walk to where you click and their paths are drawn. Headless, they head for fixed
// points so the picture shows paths bending round the boxes.
#include <fmt/format.h>

#include <vector>

#include "engine/nav/nav.h"
#include "engine/render/line_renderer.h"
#include "examples/harness/harness.h"

using namespace engine;

namespace {

std::vector<NavMeshAgent*> agents;
const Color kPath = Color::fromHex(0xFFD24A);

struct Obstacle {
  Vec3 centre;
  Vec3 size;
};
const Obstacle kObstacles[] = {{{-5, 0.75f, 2}, {4, 1.5f, 1}},      {{3, 0.75f, 4}, {1, 1.5f, 6}},
                               {{6, 0.75f, -4}, {5, 1.5f, 1}},      {{-3, 0.75f, -4}, {2, 1.5f, 2}},
                               {{0, 0.75f, 0}, {1.5f, 1.5f, 1.5f}}, {{-8, 0.75f, -1}, {1, 1.5f, 5}},
                               {{8, 0.75f, 3}, {1.5f, 1.5f, 1.5f}}, {{-1, 0.75f, 7}, {6, 1.5f, 1}}};

// The baked surface as a flat mesh a little above the floor, facing up.
void drawNavMesh() {
  NavMeshTriangulation tri = NavMesh::calculateTriangulation();
  std::vector<Vec3> verts, normals;
  std::vector<uint32_t> idx;
  for (size_t t = 0; t + 2 < tri.indices.size(); t += 3) {
    Vec3 a = tri.vertices[tri.indices[t]], b = tri.vertices[tri.indices[t + 1]], c = tri.vertices[tri.indices[t + 2]];
    if (glm::cross(b - a, c - a).y < 0) std::swap(b, c);
    uint32_t base = uint32_t(verts.size());
    for (Vec3 p : {a, b, c}) {
      verts.push_back(p + Vec3(0, 0.03f, 0));
      normals.push_back({0, 1, 0});
    }
    idx.insert(idx.end(), {base, base + 1, base + 2});
  }
  auto mesh = std::make_shared<Mesh>("navmesh");
  mesh->setVertices(std::move(verts));
  mesh->setNormals(std::move(normals));
  mesh->setTriangles(std::move(idx));
  auto* overlay = GameObject::create("NavMesh overlay");
  overlay->add<MeshFilter>()->setSharedMesh(mesh);
  overlay->add<MeshRenderer>()->setSharedMaterial(examples::litMaterial(Color::fromHex(0x4FA3D9)));
  // Triangle edges, kept as line strips so they show in every frame.
  for (size_t t = 0; t + 2 < tri.indices.size(); t += 3) {
    auto* edge = GameObject::create("edge", overlay->transform());
    auto* line = edge->add<LineRenderer>();
    Vec3 lift(0, 0.05f, 0);
    line->setPositions({tri.vertices[tri.indices[t]] + lift, tri.vertices[tri.indices[t + 1]] + lift,
                        tri.vertices[tri.indices[t + 2]] + lift, tri.vertices[tri.indices[t]] + lift});
    line->setWidth(0.03f);
    line->setColor(Color::fromHex(0xBFE6FF));
  }
}

void sendAll(Vec3 target) {
  for (size_t k = 0; k < agents.size(); ++k) {
    // Spread the agents a little round the clicked point so they do not all push for one spot.
    Vec3 offset(float(k % 3) - 1, 0, float(k / 3) - 0.5f);
    agents[k]->setDestination(target + offset * 0.8f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "navigation";
  ex.title = "Navigation: baked mesh and agents";
  ex.about = "a navigation mesh baked at start over a floor and boxes; agents walk where you click, paths drawn";
  ex.controls = {{"click", "send the agents there"}, {"R", "send them to random points on the mesh"}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({0, 19, -15});
    ctx.camera()->transform()->setEulerAngles({55, 0, 0});
    // What is drawn and what the bake reads are separate objects: the sources hold triangles in
    // their own unscaled space.
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {0, -0.05f, 0}, {22, 0.1f, 18});
    GameObject::create("Floor source")->add<NavMeshSource>()->setPlane({22, 18});
    for (const Obstacle& o : kObstacles) {
      examples::spawn("Box", examples::cubeMesh(), Color::fromHex(0xE76F51), o.centre, o.size);
      auto* source = GameObject::create("Box source");
      source->transform()->setPosition(o.centre);
      source->add<NavMeshSource>()->setBox(o.size);
    }
    NavBuildSettings settings;
    settings.agentRadius = 0.4f;
    if (!NavMesh::bake(settings)) throw std::runtime_error("the navigation mesh did not bake");
    drawNavMesh();
    for (int k = 0; k < 6; ++k) {
      auto* a = examples::spawn("Agent", examples::sphereMesh(), Color::fromHex(0xF4F1DE),
                                {-9.0f + 0.9f * float(k % 3), 0.5f, -7.0f + 0.9f * float(k / 3)}, Vec3(0.6f));
      auto* agent = a->add<NavMeshAgent>();
      agent->radius = 0.35f;
      agent->speed = 3.5f;
      agent->stoppingDistance = 0.1f;
      agents.push_back(agent);
    }
  };
  ex.update = [](examples::Context& ctx) {
    // Agents join the mesh when their scene has finished building; the first frame sends them
    // across the field, round the boxes.
    static bool started = false;
    if (!started) sendAll({8, 0, 6});
    started = true;
    if (examples::pointerDown())
      if (auto p = ctx.pointerOnPlane(0)) sendAll(*p);
    if (examples::keyDown('r'))
      for (NavMeshAgent* a : agents) {
        Vec3 p;
        if (NavMesh::randomPoint(p)) a->setDestination(p);
      }
    int walking = 0;
    for (NavMeshAgent* a : agents) {
      if (!a->hasPath()) continue;
      ++walking;
      NavMeshPath path;
      if (NavMesh::calculatePath(a->transform()->position(), a->destination(), kAllAreas, path))
        for (size_t i = 1; i < path.corners.size(); ++i)
          Debug::drawLine(path.corners[i - 1] + Vec3(0, 0.1f, 0), path.corners[i] + Vec3(0, 0.1f, 0), kPath, 0, false);
    }
    const NavMeshData* d = NavMesh::data();
    ctx.setStatus(fmt::format("{} polygons   agents walking <color=#FFD24A>{}</color> of {}", d ? d->polygonCount() : 0,
                              walking, agents.size()));
  };
  return examples::run(argc, argv, ex);
}
