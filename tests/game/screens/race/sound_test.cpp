// The race as heard: a capture of a headless race, analysed like a recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "game/content/sound_bank.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_cam_ctr.h"
#include "game/screens/race/race_hash.h"
#include "game/screens/race/race_main_ctr.h"
#include "game/screens/race/race_scene.h"
#include "game/shell/game_sounds.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60;

fs::path capturePath(const char* tag) {
  return fs::temp_directory_path() / ("crankset-race-sound-" + std::to_string(getpid()) + "-" + tag + ".wav");
}

/// A headless race from its scene load, heard through `mixer` into a capture (or silent).
struct HeardRace {
  engine::Runtime rt;
  fs::path path;
  explicit HeardRace(std::optional<engine::audio::Mixer> mixer, const char* tag = "race") : path(capturePath(tag)) {
    engine::log::setStderrEnabled(false);
    engine::Random::setSeed(4);
    game_sounds::install(makeSoundBank);
    if (mixer) {
      auto capture = engine::audio::captureTo(path.string(), *mixer);
      EXPECT_TRUE(capture) << capture.error();
    }
    rt.registerScene(2, {"race", buildRaceScene});
    rt.loadSceneImmediate(2);
  }
  ~HeardRace() { fs::remove(path); }
  RaceMainCtr& director() { return *RaceMainCtr::_self.get(); }
  engine::audio::Wav finish() {
    auto saved = engine::audio::finishCapture();
    EXPECT_TRUE(saved) << saved.error();
    auto wav = engine::audio::readWav(path.string());
    EXPECT_TRUE(wav) << wav.error();
    return wav.valueOr(engine::audio::Wav{});
  }
};

struct Onset {
  double seconds;
  int crossings;  // zero crossings in the first 40 ms: twice the pitch over 25
};

/// Where sound starts after at least `gap` seconds of near-silence, found in 5 ms windows of
/// the left channel.
std::vector<Onset> onsets(const engine::audio::Wav& w, double gap = 0.2) {
  constexpr size_t kWindow = 240;
  std::vector<Onset> found;
  double lastSound = -1;
  for (size_t start = 0; start + kWindow <= w.frames(); start += kWindow) {
    double energy = 0;
    for (size_t i = start; i < start + kWindow; ++i) energy += double(w.samples[2 * i]) * w.samples[2 * i];
    if (std::sqrt(energy / kWindow) < 0.01) continue;
    const double t = double(start) / w.sampleRate;
    if (lastSound < 0 || t - lastSound > gap) {
      size_t first = start;  // the first sample that is not silence
      while (std::fabs(w.samples[2 * first]) < 1e-3f) ++first;
      int crossings = 0;
      const size_t end = std::min(w.frames(), first + size_t(0.04 * w.sampleRate));
      for (size_t i = first + 1; i < end; ++i) crossings += (w.samples[2 * i - 2] < 0) != (w.samples[2 * i] < 0);
      found.push_back({double(first) / w.sampleRate, crossings});
    }
    lastSound = t;
  }
  return found;
}

class RaceCapture : public ::testing::TestWithParam<engine::audio::Mixer> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Sound, RaceCapture,
                         ::testing::Values(engine::audio::Mixer::OpenAl, engine::audio::Mixer::Null),
                         [](const auto& info) { return info.param == engine::audio::Mixer::Null ? "Null" : "OpenAl"; });

TEST_P(RaceCapture, CountdownBeepsSoundAtTheCountdownsTimes) {
  HeardRace race(GetParam());
  UI_CountDownCtr& countdown = *race.director().countDownUI.get();
  // The times (unscaled, from the scene load) at which the countdown shows each step.
  std::vector<std::pair<std::string, double>> shown;
  for (int i = 0; i < 60 * 6; ++i) {
    race.rt.frame(kDt);
    if (!countdown.text().empty() && (shown.empty() || shown.back().first != countdown.text()))
      shown.push_back({countdown.text(), engine::Time::unscaledTime()});
  }
  const engine::audio::Wav w = race.finish();
  ASSERT_EQ(w.frames(), size_t(6 * engine::audio::kSampleRate));
  ASSERT_EQ(shown.size(), 4u);
  const char* steps[4] = {"3", "2", "1", "GO"};
  const std::vector<Onset> heard = onsets(w);
  ASSERT_EQ(heard.size(), 4u) << "three beeps and GO, nothing else before anyone pedals";
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shown[i].first, steps[i]);
    // The countdown's timeline: "3" two seconds after the scene starts, one step a second.
    EXPECT_NEAR(shown[i].second, 2.0 + double(i), 3 * kDt) << steps[i];
    // Each sound starts with the frame that shows its step.
    EXPECT_NEAR(heard[i].seconds, shown[i].second, 0.002) << steps[i];
  }
  for (size_t i = 1; i < 3; ++i) EXPECT_NEAR(heard[i].crossings, heard[0].crossings, 2) << "the same beep";
  EXPECT_GT(heard[3].crossings, heard[0].crossings * 5 / 4) << "GO is higher";
}

TEST(RaceSound, HearingTheRaceChangesNothingInIt) {
  std::vector<uint32_t> silent, heard;
  for (int run = 0; run < 2; ++run) {
    HeardRace race(run ? std::optional(engine::audio::Mixer::OpenAl) : std::nullopt, "hash");
    EXPECT_EQ(engine::audio::heard(), run == 1);
    PlayerCtr& player = *race.director()._playerCtr.get();
    std::vector<uint32_t>& hashes = run ? heard : silent;
    for (int frame = 0; frame < 60 * 9; ++frame) {
      if (frame % 12 == 0) player.Press();
      if (frame % 12 == 4) player.Release();
      race.rt.frame(kDt);
      hashes.push_back(raceStateHash(&race.director()));
    }
    if (run) {
      const engine::audio::Wav w = race.finish();
      // After GO (5.25 s) the pedalling player's crank ticks.
      EXPECT_GT(onsets(w, 0.05).size(), 4u + 5u);
    }
  }
  EXPECT_EQ(silent, heard);
}
