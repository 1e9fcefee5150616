// The audio's cost per game frame (1/60 s): a silent run's frame with sounds played into the
// null backend, and a capture's frame mixing eight voices through the null mixer and through
// OpenAL Soft's loopback device into a WAV stream; and the synthesis of a typical effect.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/core.h"

namespace {

constexpr double kDt = 1.0 / 60;

engine::ClipRef effect() {
  using namespace engine::audio::synth;
  return make("effect", {tone(Wave::Square, 660, 0.3f).to(990).lowpass(2600), noise(0.2f, 3).highpass(2000).at(0.05f)});
}

void BM_SilentFrameWithSounds(benchmark::State& state) {
  engine::log::setStderrEnabled(false);
  engine::Runtime rt;
  auto clip = effect();
  for (auto _ : state) {
    if (engine::audio::heard()) engine::audio::playOneShot(clip);  // as the game calls it
    rt.frame(kDt);
  }
}
BENCHMARK(BM_SilentFrameWithSounds);

// range(0): 0 the null mixer, 1 OpenAL's loopback device.
void BM_CaptureFrameEightVoices(benchmark::State& state) {
  engine::log::setStderrEnabled(false);
  const auto path =
      std::filesystem::temp_directory_path() / ("crankset-bench-audio-" + std::to_string(getpid()) + ".wav");
  {
    engine::Runtime rt;
    const auto mixer = state.range(0) ? engine::audio::Mixer::OpenAl : engine::audio::Mixer::Null;
    if (!engine::audio::captureTo(path.string(), mixer)) {
      state.SkipWithError("no capture");
      return;
    }
    auto clip = effect();
    engine::GameObject* o = engine::GameObject::create("speaker");
    o->transform()->setPosition({2, 0, 3});
    for (int i = 0; i < 8; ++i) {
      auto* s = o->add<engine::AudioSource>();
      s->clip = clip;
      s->loop = true;
      s->spatial = i % 2 == 1;
      s->pitch = 0.8f + 0.05f * float(i);
      s->play();
    }
    for (auto _ : state) rt.frame(kDt);
    (void)engine::audio::finishCapture();
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_CaptureFrameEightVoices)->Arg(0)->Arg(1);

void BM_SynthesizeEffect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(effect());
}
BENCHMARK(BM_SynthesizeEffect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
