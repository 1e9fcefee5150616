// Cost of one animator update on a 20-bone rig: sampling, blending and writing the bones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "engine/animation/animation.h"
#include "engine/core/core.h"

using namespace engine;

namespace {

// A rider-like rig of 20 bones: a spine of 4 with a head, two arms and two legs of 4 (under the
// last spine bone and the hips), and one prop. Returns the bone paths.
std::vector<std::string> buildRig(GameObject* root) {
  std::vector<std::string> paths;
  auto chain = [&](std::string parent, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
      std::string path = (parent.empty() ? "" : parent + "/") + prefix + std::to_string(i);
      Transform* p = parent.empty() ? root->transform() : root->transform()->find(parent);
      GameObject::create(prefix + std::to_string(i), p);
      paths.push_back(path);
      parent = path;
    }
    return parent;
  };
  std::string top = chain("", "Spine", 4);
  chain(top, "Head", 1);
  chain(top, "ArmL", 4);
  chain(top, "ArmR", 4);
  chain(paths.front(), "LegL", 3);
  chain(paths.front(), "LegR", 3);
  chain("", "Prop", 1);
  return paths;
}

std::shared_ptr<const AnimationClip> cycle(const std::string& name, const std::vector<std::string>& paths, float phase,
                                           CurveInterpolation mode) {
  AnimationClipBuilder b(name);
  b.loop().length(1).defaultInterpolation(mode);
  for (size_t i = 0; i < paths.size(); ++i)
    for (int k = 0; k <= 8; ++k) {
      float t = k / 8.0f;
      float s = std::sin((t + phase + i * 0.05f) * 6.2831853f);
      b.position(paths[i], t, Vec3(0, 0.1f * s, 0.2f));
      b.euler(paths[i], t, Vec3(20 * s, 10 * s, 0));
    }
  return b.build();
}

// range(0): 0 = one linear state, 1 = one smooth state, 2 = a cross-fade between two states.
void BM_AnimatorUpdate20Bones(benchmark::State& state) {
  log::setStderrEnabled(false);
  Runtime rt;
  GameObject* root = GameObject::create("Rider");
  auto paths = buildRig(root);
  const auto mode = state.range(0) == 1 ? CurveInterpolation::Smooth : CurveInterpolation::Linear;
  auto controller = std::make_shared<AnimatorController>("Rider");
  auto& base = controller->addLayer("Base Layer");
  base.addState("Ride", cycle("Ride", paths, 0, mode));
  base.addState("Sprint", cycle("Sprint", paths, 0.25f, mode));
  auto* animator = root->add<Animator>();
  animator->setController(controller);
  if (state.range(0) == 2) animator->crossFade("Sprint", 1e9f);  // blends for the whole run
  for (int i = 0; i < 10; ++i) animator->update(1.0f / 60);
  if (animator->boundBoneCount() != 20) state.SkipWithError("rig does not have 20 bones");

  uint64_t allocsBefore = bench::allocations();
  for (auto _ : state) {
    animator->update(1.0f / 60);
    benchmark::ClobberMemory();
  }
  state.counters["allocs/update"] =
      benchmark::Counter(double(bench::allocations() - allocsBefore) / double(state.iterations()));
  state.SetLabel(state.range(0) == 0 ? "linear" : state.range(0) == 1 ? "smooth" : "cross-fade");
}
BENCHMARK(BM_AnimatorUpdate20Bones)->Arg(0)->Arg(1)->Arg(2);

// A whole frame with 4 riders animating (the race field), for scale.
void BM_FrameWithFourRiders(benchmark::State& state) {
  log::setStderrEnabled(false);
  Runtime rt;
  std::shared_ptr<AnimatorController> controller;
  for (int r = 0; r < 4; ++r) {
    GameObject* root = GameObject::create("Rider");
    auto paths = buildRig(root);
    if (!controller) {
      controller = std::make_shared<AnimatorController>("Rider");
      controller->addLayer("Base Layer").addState("Ride", cycle("Ride", paths, 0, CurveInterpolation::Linear));
    }
    root->add<Animator>()->setController(controller);
  }
  for (int i = 0; i < 10; ++i) rt.frame(1.0 / 60);
  for (auto _ : state) rt.frame(1.0 / 60);
}
BENCHMARK(BM_FrameWithFourRiders)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
