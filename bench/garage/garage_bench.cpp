// Garage costs: one spray stamp with its texture upload, saving a painting, and loading the
// seven holders' paintings when the garage opens.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/render/image_file.h"
#include "engine/render/texture.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/garage/paint_stamp.h"

namespace {

// Each benchmark that saves files holds one of these as a function-local static, so the folder is
// emptied once before that benchmark's first pass and not again when the library calls the
// function with other iteration counts.
struct Data {
  Data() {
    dir = std::filesystem::temp_directory_path() / "crankset-garage-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::files::setDataDir(dir);
    engine::log::setStderrEnabled(false);
  }
  std::filesystem::path dir;
};

// A painting like a player's: blank with a few dozen strokes.
std::shared_ptr<engine::Texture> painting(float hue) {
  // The argument only sets the brush colour: 0.2 gives red 0.2, green 0.4, blue 0.8. The 60 stamps
  // run from u = 0.2 to 0.79 while v swings between 0.3 and 0.7, which keeps their centres well
  // away from the borders.
  auto t = std::make_shared<engine::Texture>(512, 512);
  t->fill({1, 1, 1, 0});
  std::vector<engine::Color> brush;
  for (auto c : paint::softDiscBrush(64)) brush.push_back({hue, 0.4f, 1 - hue, c.a / 255.0f});
  for (int i = 0; i < 60; ++i) {
    float u = 0.2f + 0.6f * static_cast<float>(i) / 60, v = 0.5f + 0.2f * std::sin(static_cast<float>(i) * 0.3f);
    paint::blendStamp(t->editPixels32(), 512, paint::stampRect(u, v, 512, 64), brush, 64);
  }
  return t;
}

void BM_SprayStampAndUpload(benchmark::State& state) {
  engine::Runtime rt;
  engine::Texture t(512, 512);
  t.fill({1, 1, 1, 0});
  t.apply();
  std::vector<engine::Color> brush;
  for (auto c : paint::softDiscBrush(64)) brush.push_back({1, 0.2f, 0.1f, c.a / 255.0f});
  float u = 0.1f;
  std::vector<engine::Color32> block;
  // What a stroke frame does: read the block, blend it, write it back, upload it.
  for (auto _ : state) {
    // Moves the stamp a little each pass and wraps after 0.9, so successive passes blend over
    // different pixels.
    u = u > 0.9f ? 0.1f : u + 0.013f;
    auto r = paint::stampRect(u, 0.5f, 512, 64);
    // The vector lives outside the loop, so its storage is reused once it has reached the largest
    // stamp size.
    block.resize(static_cast<size_t>(r.w * r.h));
    auto all = t.pixels32();
    // Pixels are stored row by row, 512 to a row, so a rectangle at x 10, y 20 starts at index 20
    // * 512 + 10 = 10250. The copy does no clipping of its own and relies on the rectangle lying
    // inside the texture.
    for (int row = 0; row < r.h; ++row)
      std::copy_n(all.begin() + (r.y + row) * 512 + r.x, r.w, block.begin() + row * r.w);
    paint::blendBlock(block, r.w, r.h, brush, 64);
    t.setPixels32(r.x, r.y, r.w, r.h, block);
    t.apply();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SprayStampAndUpload)->Unit(benchmark::kMicrosecond);

void BM_SavePainting(benchmark::State& state) {
  static Data data;
  engine::Runtime rt;
  auto a = painting(0.2f), b = painting(0.8f);
  bool flip = false;
  for (auto _ : state) {
    // Alternates two different paintings under one name, so each save replaces a file with other
    // content.
    flip = !flip;
    auto name = Pelmar::Texture2DSaver::Save(flip ? *a : *b, "userBike3");
    if (!name) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SavePainting)->Unit(benchmark::kMillisecond);

void BM_LoadSevenHolders(benchmark::State& state) {
  static Data data;
  engine::Runtime rt;
  // The files are written before timing starts; the loop below measures loading only.
  for (int i = 0; i < 7; ++i)
    (void)Pelmar::Texture2DSaver::Save(*painting(static_cast<float>(i) / 7), paintImageName(i));
  std::vector<std::shared_ptr<engine::Texture>> holders;
  for (auto _ : state) {
    // Frees the previous pass's textures, and this is part of the measured time.
    holders.clear();
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) names.push_back(paintImageName(i));
    // The results are matched to the names by index, so both lists must keep the same order.
    auto stored = Pelmar::Texture2DSaver::GetAll(names);
    for (int i = 0; i < 7; ++i) {
      holders.push_back(std::make_shared<engine::Texture>(512, 512));
      loadPaintTexture(*holders.back(), names[static_cast<size_t>(i)], stored[static_cast<size_t>(i)]);
    }
    benchmark::DoNotOptimize(holders.data());
  }
}
BENCHMARK(BM_LoadSevenHolders)->Unit(benchmark::kMillisecond);

// The parts of a save and a load: the encoder and the decoder alone.
void BM_EncodePng(benchmark::State& state) {
  engine::Runtime rt;
  auto t = painting(0.3f);
  for (auto _ : state) benchmark::DoNotOptimize(engine::encodePng(*t));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state) {
  engine::Runtime rt;
  // Encoded once up front, so that the loop times decoding alone.
  auto png = engine::encodePng(*painting(0.3f));
  for (auto _ : state) benchmark::DoNotOptimize(engine::decodeImage(png));
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
