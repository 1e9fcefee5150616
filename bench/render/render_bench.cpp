// Render costs on the offscreen GL context (Mesa llvmpipe where there is no GPU).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "demo_scene.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"

using namespace engine;

namespace {

bool openGl(benchmark::State& state, int w, int h) {
  if (auto opened = platform::openOffscreen(w, h); !opened) {
    state.SkipWithError(("no offscreen GL context: " + opened.error()).c_str());
    return false;
  }
  return true;
}

// 8 lit meshes of 2,000 triangles, 200 particles and a full-screen UI list at 720 x 1280; the
// frame is finished on the GPU side (glFinish) before the clock stops.
void BM_FrameTime720x1280(benchmark::State& state) {
  Runtime rt;
  if (!openGl(state, 720, 1280)) return;
  demo::build(8, 2000, 200);
  for (int i = 0; i < 90; ++i) {  // let the fountain fill up
    demo::addUi(720, 1280, 40);
    rt.frame(1.0 / 60);
  }
  for (auto _ : state) {
    demo::addUi(720, 1280, 40);
    rt.frame(1.0 / 60);
    glFinish();
  }
  const auto& s = render::Renderer::get().lastFrame();
  state.counters["triangles"] = s.triangles;
  state.counters["particles"] = s.particles;
  state.counters["uiTriangles"] = s.uiTriangles;
  platform::close();
}
BENCHMARK(BM_FrameTime720x1280)->Unit(benchmark::kMillisecond)->MinTime(3);

// The painting stroke: read, blend and write one 64 x 64 block of a 512 x 512 RGBA texture and
// upload it.
void BM_BlockWriteAndUpload512(benchmark::State& state) {
  Runtime rt;
  if (!openGl(state, 64, 64)) return;
  Texture t(512, 512);
  t.fill({1, 1, 1, 0});
  t.apply();
  int step = 0;
  for (auto _ : state) {
    const int x = (step * 37) % 448, y = (step * 91) % 448;
    ++step;
    auto block = t.getPixels(x, y, 64, 64);
    for (auto& c : block) c = {0.2f, 0.4f, 0.9f, std::min(c.a + 0.1f, 1.0f)};
    t.setPixels(x, y, 64, 64, block);
    t.apply();
    glFinish();
  }
  platform::close();
}
BENCHMARK(BM_BlockWriteAndUpload512)->Unit(benchmark::kMicrosecond);

// The CPU half of the stroke alone (no GL), to tell the two costs apart.
void BM_BlockWrite512(benchmark::State& state) {
  Runtime rt;
  Texture t(512, 512);
  int step = 0;
  for (auto _ : state) {
    const int x = (step * 37) % 448, y = (step * 91) % 448;
    ++step;
    auto block = t.getPixels(x, y, 64, 64);
    for (auto& c : block) c = {0.2f, 0.4f, 0.9f, std::min(c.a + 0.1f, 1.0f)};
    t.setPixels(x, y, 64, 64, block);
    t.clearDirty();
  }
}
BENCHMARK(BM_BlockWrite512)->Unit(benchmark::kMicrosecond);

// A painting-like image: transparent white with a few opaque strokes.
Texture painting() {
  Texture t(512, 512);
  t.fill({1, 1, 1, 0});
  for (int i = 0; i < 40; ++i)
    for (int k = 0; k < 160; ++k) {
      const int x = (i * 53 + k * 2) % 500, y = (i * 97 + int(40 * std::sin(k * 0.05f + i))) % 500 + 6;
      for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
          if (dx * dx + dy * dy < 36) t.setPixel(x + dx, y + dy, Color::fromHex(0x3366CC + i * 0x010203));
    }
  return t;
}

void BM_PngEncode512(benchmark::State& state) {
  Runtime rt;
  Texture t = painting();
  size_t bytes = 0;
  for (auto _ : state) bytes = encodePng(t).size();
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngEncode512)->Unit(benchmark::kMillisecond);

void BM_PngDecode512(benchmark::State& state) {
  Runtime rt;
  const auto png = encodePng(painting());
  for (auto _ : state) benchmark::DoNotOptimize(decodeImage(png).valueOr(nullptr));
}
BENCHMARK(BM_PngDecode512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
