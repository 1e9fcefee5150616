// The authoring tools' frame costs: the inspector and the graph editor drawn into an ImGui
// frame (CPU only, no GL), for a 300-object scene and a 200-unit graph; and what watching
// documents adds to a frame while the overlay is hidden.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

#include "engine/authoring/authoring.h"
#include "engine/authoring/panels.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "engine/vscript/vscript.h"

using namespace engine;

namespace {

// 300 objects: 30 groups of a parent and nine children, each child a lit cube with a collider;
// the first child of the first group also has a light, a camera and a label.
GameObject* buildScene() {
  auto cube = std::make_shared<Mesh>("cube");
  cube->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  cube->setTriangles({0, 1, 2, 2, 1, 3});
  auto material = std::make_shared<Material>("lit");
  GameObject* selected = nullptr;
  for (int g = 0; g < 30; ++g) {
    GameObject* parent = GameObject::create(fmt::format("Group {}", g));
    for (int c = 0; c < 9; ++c) {
      GameObject* o = GameObject::create(fmt::format("Cube {}", c), parent->transform());
      o->transform()->setLocalPosition({float(c), 0, float(g)});
      o->add<MeshFilter>()->setSharedMesh(cube);
      o->add<MeshRenderer>()->setSharedMaterial(material);
      o->add<physics::BoxCollider>();
      if (!selected) {
        selected = o;
        o->add<Light>();
        o->add<Camera>();
      }
    }
  }
  return selected;
}

// 200 units: 50 rows of a hook, an arithmetic unit feeding an add-to-variable, and a Not.
std::string graph200() {
  std::string units, controls, values;
  for (int r = 0; r < 50; ++r) {
    const float y = float(r) * 120;
    units += fmt::format(
        R"({}{{"id": "hook{}", "type": "OnHook", "settings": {{"name": "H{}"}}, "position": [0, {}]}},
        {{"id": "mul{}", "type": "Arithmetic", "settings": {{"op": "Multiply"}}, "inputs": {{"a": 2, "b": 3}}, "position": [200, {}]}},
        {{"id": "add{}", "type": "AddToVariable", "settings": {{"name": "n"}}, "position": [400, {}]}},
        {{"id": "not{}", "type": "Not", "inputs": {{"value": true}}, "position": [600, {}]}})",
        r ? "," : "", r, r, y, r, y + 40, r, y, r, y);
    controls += fmt::format(R"({}["hook{}.trigger", "add{}.enter"])", r ? "," : "", r, r);
    values += fmt::format(R"({}["mul{}.result", "add{}.amount"])", r ? "," : "", r, r);
  }
  return fmt::format(R"({{"version": 1, "variables": [{{"name": "n", "type": "Float", "value": 0}}],
    "units": [{}], "controls": [{}], "values": [{}]}})",
                     units, controls, values);
}

struct ImGuiFrame {
  ImGuiFrame() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(3840, 2160);
    io.DeltaTime = 1.0f / 60;
    io.FontGlobalScale = 1.5f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // the font atlas a back end would upload
  }
  ~ImGuiFrame() { ImGui::DestroyContext(); }
  void draw(Ref<GameObject>& selected) {
    ImGui::NewFrame();
    authoring::drawPanels(selected);
    ImGui::Render();
  }
};

void BM_InspectorAndGraphEditor(benchmark::State& state) {
  Runtime rt;
  Ref<GameObject> selected = buildScene();
  const auto path = std::filesystem::temp_directory_path() / "crankset-bench-graph200.json";
  std::ofstream(path) << graph200();
  auto* runner = GameObject::create("Graph")->add<vscript::GraphComponent>();
  if (auto loaded = authoring::documents().loadGraph(*runner, path.string()); !loaded)
    state.SkipWithError(loaded.error().c_str());
  if (auto opened = authoring::openGraphInEditor(path.string()); !opened) state.SkipWithError(opened.error().c_str());
  // Arg: zoom in percent; at 20 the whole graph is on the canvas (without port labels), at 60 a
  // fifth of it with its labels.
  authoring::graphView().zoom = float(state.range(0)) / 100;
  rt.frame(1.0 / 60);
  ImGuiFrame frame;
  for (int i = 0; i < 3; ++i) frame.draw(selected);  // windows laid out once
  for (auto _ : state) {
    vscript::bus::trigger("H7");  // a flow passes: the editor lights its units
    frame.draw(selected);
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
  authoring::documents().clear();
  std::filesystem::remove(path);
}
BENCHMARK(BM_InspectorAndGraphEditor)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

// A frame of the 300-object scene with the overlay hidden: watching off (arg 0) or on (arg 1,
// one non-blocking read of the inotify descriptor a frame).
void BM_HiddenOverlayFrame(benchmark::State& state) {
  Runtime rt;
  buildScene();
  const auto path = std::filesystem::temp_directory_path() / "crankset-bench-watch.json";
  std::ofstream(path) << graph200();
  auto* runner = GameObject::create("Graph")->add<vscript::GraphComponent>();
  if (auto loaded = authoring::documents().loadGraph(*runner, path.string()); !loaded)
    state.SkipWithError(loaded.error().c_str());
  authoring::documents().setWatching(state.range(0) != 0);
  for (auto _ : state) rt.frame(1.0 / 60);
  authoring::documents().setWatching(false);
  authoring::documents().clear();
  std::filesystem::remove(path);
}
BENCHMARK(BM_HiddenOverlayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
