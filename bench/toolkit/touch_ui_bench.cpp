// Touch input and UI components, per frame: tile selection over a 100 x 100 board of box
// colliders while dragging (one ray and one tile asked), gesture recognition with 10 fingers
// down, one finger panning and two pinching, the camera pivot's and the tutorial arrow's steps,
// and a user name draw. Each case calls the component's frame step directly, on input that a
// frame of the engine has applied; "allocs" is heap allocations per call.
#include <benchmark/benchmark.h>

#include "../common/alloc_counter.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/jobs/jobs.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "toolkit/input/finger_zoom/finger_zoom.h"
#include "toolkit/input/select_tile/select_tile.h"
#include "toolkit/jobs/do_job/do_job.h"
#include "toolkit/ui/camera_follower/camera_follower.h"
#include "toolkit/ui/tutorial_guides/tutorial_guides.h"
#include "toolkit/ui/user_names/user_names.h"

using namespace engine;
using namespace Pelmar;

namespace {

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::allocations() - before) / double(state.iterations()));
}

// The components' frame steps, reachable from here.
struct SelectProbe : PlayerSelectTileController {
  using PlayerSelectTileController::onUpdate;
};
struct ZoomProbe : FingerZoomManager {
  using FingerZoomManager::onUpdate;
};
struct ArrowProbe : LevelTutorialArrow {
  using LevelTutorialArrow::onLateUpdate;
};

struct Tile : Component, ISelectTile {
  int asked = 0;
  bool SelectItem(Transform*) override { return ++asked > 0; }
  void ClearSelect() override {}
};

Camera* topDownCamera(Vec3 at, float size) {
  auto* o = GameObject::create("Main Camera");
  o->setTag(Camera::kMainTag);
  o->transform()->setPosition(at);
  o->transform()->setEulerAngles({90, 0, 0});
  auto* cam = o->add<Camera>();
  cam->orthographic = true;
  cam->orthographicSize = size;
  return cam;
}

void BM_SelectTileWhileDragging(benchmark::State& state) {
  Runtime rt;
  Screen::setSize(720, 1280);
  const int side = 100;
  for (int x = 0; x < side; ++x)
    for (int z = 0; z < side; ++z) {
      auto* o = GameObject::create("tile");
      o->transform()->setPosition({float(x) * 1.1f, 0, float(z) * 1.1f});
      o->add<physics::BoxCollider>();
      o->add<Tile>();
    }
  topDownCamera({55, 30, 55}, 60);
  auto* select = GameObject::create("select")->add<SelectProbe>();
  input::queue({input::Event::Kind::PointerDown, 0, {360, 640}, 0});
  rt.frame(1.0 / 60);  // the press: from now on every step casts
  input::queue({input::Event::Kind::PointerMove, 0, {370, 650}, 0});
  rt.frame(1.0 / 60);
  const uint64_t before = bench::allocations();
  for (auto _ : state) select->onUpdate();
  reportAllocations(state, before);
  state.counters["tiles"] = double(side * side);
}
BENCHMARK(BM_SelectTileWhileDragging);

// 0: ten fingers down (no gesture); 1: one finger moving (a pan); 2: two fingers spreading (a pinch).
void BM_GestureStep(benchmark::State& state) {
  Runtime rt;
  Screen::setSize(720, 1280);
  topDownCamera({0, 30, 0}, 8);
  auto* zoom = GameObject::create("zoom")->add<ZoomProbe>();
  const int mode = int(state.range(0));
  const int fingers = mode == 0 ? 10 : mode;
  for (int i = 0; i < fingers; ++i) input::queue({input::Event::Kind::TouchDown, i, {100.0f + 50 * float(i), 600}, 0});
  rt.frame(1.0 / 60);
  for (int i = 0; i < fingers; ++i) input::queue({input::Event::Kind::TouchMove, i, {100.0f + 60 * float(i), 610}, 0});
  rt.frame(1.0 / 60);
  const uint64_t before = bench::allocations();
  for (auto _ : state) zoom->onUpdate();
  reportAllocations(state, before);
  state.SetLabel(mode == 0 ? "10 fingers" : mode == 1 ? "pan" : "pinch");
}
BENCHMARK(BM_GestureStep)->Arg(0)->Arg(1)->Arg(2);

void BM_FollowerStep(benchmark::State& state) {
  Runtime rt;
  auto* f = GameObject::create("pivot")->add<CameraFollowerCenter>();
  f->center = GameObject::create("centre")->transform();
  f->player = GameObject::create("player")->transform();
  f->player->setPosition({30, 0, 12});
  rt.frame(1.0 / 60);
  const uint64_t before = bench::allocations();
  for (auto _ : state) f->SetCenter();
  reportAllocations(state, before);
}
BENCHMARK(BM_FollowerStep);

// 0: jobs switched off (the direct path); 1: through the job system.
void BM_ArrowStep(benchmark::State& state) {
  DoJob::NoJobs = state.range(0) == 0;
  Runtime rt;
  auto* follower = GameObject::create("follower")->transform();
  auto* target = GameObject::create("target")->transform();
  target->setPosition({40, 0, 25});
  auto* arrow = GameObject::create("guide")->add<ArrowProbe>();
  arrow->follower = follower;
  arrow->target = target;
  arrow->rotationAnimated = true;
  rt.frame(1.0 / 60);
  arrow->GameType(true);
  float t = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    follower->setPosition({std::sin(t), 0, std::cos(t)});  // a moving follower
    t += 0.01f;
    arrow->onLateUpdate();
  }
  reportAllocations(state, before);
  state.SetLabel(DoJob::NoJobs ? "direct" : "jobs");
  DoJob::NoJobs = false;
}
BENCHMARK(BM_ArrowStep)->Arg(0)->Arg(1);

void BM_UserNamesDraw(benchmark::State& state) {
  Random::setSeed(1);
  for (auto _ : state) benchmark::DoNotOptimize(UserNames::GetRandomName());
}
BENCHMARK(BM_UserNamesDraw);

}  // namespace

BENCHMARK_MAIN();
