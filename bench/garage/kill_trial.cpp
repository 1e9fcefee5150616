// Kills painting saves with SIGKILL at random moments and checks that the painting file is
// always a whole image: the old painting or a new one, never a cut or unreadable file.
//
//   garage_kill_trial [trials=100] [folder]
// Prints one JSON line: {"trials": n, "intact": n, "bad": n, "seconds": s}; exits 1 on any bad.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "engine/core/core.h"
#include "engine/render/texture.h"
#include "game/models/texture2d_saver.h"

namespace {

// Painting number k: uniform colour (k, 255 - k, 7) with a few transparent rows.
engine::Texture variant(int k) {
  engine::Texture t(512, 512);
  auto b = static_cast<uint8_t>(k & 0xFF);
  auto px = t.editPixels32();
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = (i / 512) % 64 == 0 ? engine::Color32{255, 255, 255, 0}
                                : engine::Color32{b, static_cast<uint8_t>(255 - b), 7, 255};
  return t;
}

// Which painting the file holds, or -1 when it is not one of them.
int identify(const engine::Texture& t) {
  if (t.width() != 512 || t.height() != 512) return -1;
  auto px = t.pixels32();
  engine::Color32 c = px[512 * 1];
  if (c.g != 255 - c.r || c.b != 7 || c.a != 255) return -1;
  engine::Texture expect = variant(c.r);
  return std::equal(px.begin(), px.end(), expect.pixels32().begin()) ? c.r : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  std::filesystem::path dir =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "crankset-kill-trial";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  engine::files::setDataDir(dir);
  engine::log::setStderrEnabled(false);
  engine::Runtime rt;
  if (!Pelmar::Texture2DSaver::Save(variant(0), "userBike3")) {
    std::fprintf(stderr, "cannot write the first painting in %s\n", dir.c_str());
    return 2;
  }
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> waitMicros(0, 60000);
  int intact = 0, bad = 0;
  auto start = std::chrono::steady_clock::now();
  for (int trial = 1; trial <= trials; ++trial) {
    pid_t child = fork();
    if (child == 0) {
      for (int k = trial;; k = (k + 1) % 256) (void)Pelmar::Texture2DSaver::Save(variant(k), "userBike3");
    }
    usleep(static_cast<useconds_t>(waitMicros(rng)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto t = Pelmar::Texture2DSaver::Get("userBike3");
    if (t && identify(*t) >= 0) {
      ++intact;
    } else {
      ++bad;
      std::fprintf(stderr, "trial %d: the painting is %s\n", trial, t ? "not one of the saved images" : "unreadable");
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("{\"trials\": %d, \"intact\": %d, \"bad\": %d, \"seconds\": %.2f}\n", trials, intact, bad, seconds);
  return bad == 0 ? 0 : 1;
}
