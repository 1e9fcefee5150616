// Jobs: 10,000 cubes ride a wave of classic noise. Each frame the noise grid kernel computes
// the heights on the job system's workers (a row per index) and the transform setter kernel
// places the cubes; J switches to the no-jobs path, where DoJob.NoiseV3 computes the engine's
// other noise (about 0 .. 1, so the field floats higher) cube by cube on the main thread.
#include <fmt/format.h>

#include <chrono>
#include <span>
#include <vector>

#include "examples/harness/harness.h"
#include "toolkit/jobs/do_job/do_job.h"

using namespace engine;

namespace {

constexpr int kSide = 100;  // 100 x 100 = 10,000 cubes
constexpr float kSpacing = 0.3f;
constexpr float kNoiseScale = 0.045f;  // noise units per grid step
constexpr float kAmplitude = 2.5f;

// Four parallel lists filled together in build: entry k of each belongs to the same cube, with k =
// j * kSide + i, so they must keep the same length and order.
std::vector<Transform*> cubes;
std::vector<Vec3> positions, rotations, scales;
NativeArray<float> heights;
double kernelMs = 0, frameMs = 0;
// Starts at program load, so the first measured frame also covers startup; the averaging lets that
// fade over the next frames.
auto lastFrame = std::chrono::steady_clock::now();
const int kWorkerChoices[] = {0, 1, 2, 4, 8};
// From -1 the first W press lands on index 0, which is no workers; after 8 the cycle wraps to 0
// and does not return to the default.
int workerChoice = -1;  // -1: the machine's default

// Centres the grid on the origin: index 0 maps to -15, 50 to 0 and 99 to 14.7.
Vec3 gridPoint(int i, int j) { return {(i - kSide / 2) * kSpacing, 0, (j - kSide / 2) * kSpacing}; }

void moveWithJobs(float t) {
  Pelmar::NoiseGridJob grid;
  grid.width = kSide;
  grid.scale = kNoiseScale;
  grid.originX = t * 6;
  grid.out = heights;
  scheduleParallelFor(grid, kSide, 4).complete();
  const std::span<const float> h = heights.span();  // checked once, not per element
  for (size_t k = 0; k < h.size(); ++k) positions[k].y = h[k] * kAmplitude;
  Pelmar::DoJob::SetPosition(cubes, positions, scales, rotations);
}

void moveWithoutJobs(float t) {
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      int k = j * kSide + i;
      // The same lattice point as the kernel's, through the no-jobs noise.
      Vec3 v = Pelmar::DoJob::NoiseV3({i + t * 6, 0, float(j)}, kNoiseScale);
      // Leaves positions[k].y untouched, which is harmless because the jobs path rewrites every y
      // before using it.
      cubes[k]->setPosition({positions[k].x, v.x * kAmplitude, positions[k].z});
    }
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "jobs";
  ex.title = "Jobs: 10,000 cubes on a noise wave";
  ex.about = "the noise grid kernel and the transform setter on the job system; J runs the no-jobs path";
  ex.controls = {{"J", "switch between the job system and the no-jobs path"},
                 {"W", "cycle the worker count (0, 1, 2, 4, 8)"}};
  ex.options = {{"--workers", "N", "job system worker threads (default: one per core)", [](const std::string& v) {
                   try {
                     int n = std::stoi(v);
                     if (n < 0 || n > 256) return std::string("takes 0 to 256");
                     JobSystem::setWorkerCount(n);
                   } catch (...) {
                     return std::string("takes a whole number");
                   }
                   return std::string();
                 }}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({0, 17, -27});
    ctx.camera()->transform()->setEulerAngles({35, 0, 0});
    auto mesh = examples::cubeMesh();
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        Color c = lerp(Color::fromHex(0x2A9D8F), Color::fromHex(0xE9C46A), float(i + j) / (2 * kSide));
        Vec3 p = gridPoint(i, j);
        cubes.push_back(examples::spawn("Cube", mesh, c, p, Vec3(kSpacing * 0.8f))->transform());
        positions.push_back(p);
        rotations.push_back(Vec3(0));
        scales.push_back(Vec3(kSpacing * 0.8f));
      }
    heights = NativeArray<float>(size_t(kSide) * kSide, Allocator::Persistent);
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::keyDown('j')) Pelmar::DoJob::NoJobs = !Pelmar::DoJob::NoJobs;
    if (examples::keyDown('w')) {
      workerChoice = (workerChoice + 1) % 5;
      JobSystem::setWorkerCount(kWorkerChoices[workerChoice]);
    }
    auto now = std::chrono::steady_clock::now();
    frameMs = frameMs * 0.9 + 0.1 * std::chrono::duration<double, std::milli>(now - lastFrame).count();
    lastFrame = now;
    auto t0 = std::chrono::steady_clock::now();
    float t = float(Time::time());
    if (Pelmar::DoJob::NoJobs)
      moveWithoutJobs(t);
    else
      moveWithJobs(t);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    kernelMs = kernelMs * 0.9 + 0.1 * ms;
    ctx.setStatus(fmt::format("{}   workers <color=#FFD24A>{}</color>   move {:.2f} ms   frame {:.1f} ms",
                              Pelmar::DoJob::NoJobs
                                  ? "<color=#FF8C69>no jobs</color> (main thread, 0..1 noise)"
                                  : "<color=#7CFC9A>jobs</color> (noise grid + transform setter kernels)",
                              JobSystem::workerCount(), kernelMs, frameMs));
  };
  ex.finish = [](examples::Context&) {
    if (heights.isCreated()) heights.dispose();  // a persistent array lives until disposed
  };
  return examples::run(argc, argv, ex);
}
