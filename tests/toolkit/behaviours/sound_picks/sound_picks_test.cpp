/*
 * Plays clips picked at random from a set, through both the data part and the settings asset, and
 * judges the result by what the mixer wrote to a file. The clips differ only in name and length,
 * so the lengths of the sounding stretches show which clip was played, how often and at what
 * pitch. A second test covers the empty set and the optional log line.
 */
#include "toolkit/behaviours/sound_picks/sound_picks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/core/core.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60;

// Clips told apart by their length: 50, 100 and 150 ms of a steady level.
std::vector<ClipRef> clipSet() {
  std::vector<ClipRef> clips;
  for (int i = 1; i <= 3; ++i)
    clips.push_back(std::make_shared<AudioClip>(std::string(1, char('a' + i - 1)),
                                                std::vector<float>(size_t(audio::kSampleRate / 20 * i), 0.5f)));
  return clips;
}

// Lengths in milliseconds of the sounding stretches of a capture.
std::vector<int> soundingMs(const audio::Wav& w) {
  // The loop runs one step past the last frame, where on is false, so a stretch that sounds up to
  // the end is still closed and stored. Samples are interleaved in pairs, and only the first of
  // each pair is read.
  std::vector<int> out;
  size_t run = 0;
  for (size_t f = 0; f <= w.frames(); ++f) {
    const bool on = f < w.frames() && std::fabs(w.samples[2 * f]) > 1e-3f;
    if (on) {
      ++run;
    } else if (run) {
      out.push_back(int(std::lround(double(run) * 1000 / audio::kSampleRate)));
      run = 0;
    }
  }
  return out;
}

struct Setting final : Pelmar::AudioSetting {};

TEST(SoundPicks, EachPlayIsOneClipOfTheSetHeardOnceAtItsPitch) {
  struct Case {
    const char* what;
    bool part;
    Vec2 pitch;
    std::set<int> lengths;
  };
  const Case cases[] = {
      {"the data part", true, {1, 1}, {50, 100, 150}},
      {"the settings asset", false, {1, 1}, {50, 100, 150}},
      {"at twice the pitch, half as long", true, {2, 2}, {25, 50, 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log::setStderrEnabled(false);
    // The process id keeps test processes running at the same time from writing to one file.
    const fs::path wav = fs::temp_directory_path() / ("crankset-sound-picks-" + std::to_string(getpid()) + ".wav");
    {
      Runtime rt;
      Random::setSeed(3);
      auto capture = audio::captureTo(wav.string(), audio::Mixer::Null);
      ASSERT_TRUE(capture) << capture.error();
      Pelmar::AudioPart part{clipSet(), 0.8f, c.pitch};
      Setting setting;
      setting.audioClips = clipSet();
      setting.audioVolume = 0.8f;
      setting.pitchRange = c.pitch;
      // With a fixed seed, 24 plays are enough for each of the three lengths to turn up.
      for (int play = 0; play < 24; ++play) {
        if (c.part)
          part.PlayAudio({0, 0, 0}, false);
        else
          setting.PlayAudio({0, 0, 0});
        // The longest clip lasts 150 ms, so silence follows each play and neighbouring stretches
        // cannot merge; this is what makes the count of 24 meaningful.
        for (int i = 0; i < 15; ++i) rt.frame(kFrame);  // a quarter of a second apart
      }
      auto saved = audio::finishCapture();
      ASSERT_TRUE(saved) << saved.error();
    }
    auto heard = audio::readWav(wav.string());
    fs::remove(wav);
    ASSERT_TRUE(heard) << heard.error();
    const std::vector<int> ms = soundingMs(*heard);
    EXPECT_EQ(ms.size(), 24u);
    EXPECT_EQ(std::set<int>(ms.begin(), ms.end()), c.lengths);
  }
}

TEST(SoundPicks, AnEmptySetNeitherPlaysNorLogsAndMsgLogsInGreen) {
  log::setStderrEnabled(false);
  Runtime rt;
  log::Capture lines;
  Pelmar::AudioPart empty;
  empty.PlayAudio({1, 2, 3}, true);
  Setting none;
  none.PlayAudio({1, 2, 3});
  EXPECT_EQ(audio::voiceCount(), 0);
  EXPECT_TRUE(lines.lines().empty());
  // A set of one clip leaves nothing to chance, so the whole log line can be compared.
  Pelmar::AudioPart one{{clipSet()[1]}, 0.5f};
  one.PlayAudio({1, 2, 3}, true);
  EXPECT_EQ(audio::voiceCount(), 1);
  ASSERT_EQ(lines.lines().size(), 1u);
  EXPECT_EQ(lines.lines()[0].text, "<color=#00FF00>AudioClip b (1.00, 2.00, 3.00) 0.5</color>");
}

}  // namespace
