/*
 * Checks sound by what would be heard: effects play into a capture file through the null mixer,
 * and the samples are read back and compared with known levels. The test clips are flat, so a
 * sample's value tells which effect sounded and at what volume, and its index tells the frame. One
 * 1/60 s frame is 800 samples per channel, and the two channels are interleaved. The mute switch
 * is checked through the preference store, next to the game's save.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/ui/ui.h"
#include "game/shell/game_sounds.h"
#include "shell_fixture.h"

using engine::Prefs;

namespace {

using GameSound = ShellTest;

// A bank of short flat clips: effect i sounds at level 0.1 * (i + 1) for 10 ms.
std::vector<engine::ClipRef> testBank() {
  // Different levels make the effects distinguishable in a recording, and 480 samples are shorter
  // than one frame's 800, so separate plays leave silence between them.
  std::vector<engine::ClipRef> bank;
  for (int i = 0; i < int(Sfx::Count); ++i)
    bank.push_back(std::make_shared<engine::AudioClip>("sfx", std::vector<float>(480, 0.1f * float(i + 1))));
  return bank;
}

// Recording starts on construction, so build it before the sounds to be heard. finish() closes the
// file and must come before any reading; a file that cannot be read gives an empty Wav, after
// which indexing samples is not valid.
struct Captured {
  std::filesystem::path path;
  explicit Captured(const std::filesystem::path& dir) : path(dir / "heard.wav") {
    auto capture = engine::audio::captureTo(path.string(), engine::audio::Mixer::Null);
    EXPECT_TRUE(capture) << capture.error();
  }
  engine::audio::Wav finish() {
    auto saved = engine::audio::finishCapture();
    EXPECT_TRUE(saved) << saved.error();
    return engine::audio::readWav(path.string()).valueOr(engine::audio::Wav{});
  }
};

/// Frames (1/60 s) whose first sample starts a sound after silence.
std::vector<size_t> soundStarts(const engine::audio::Wav& w) {
  std::vector<size_t> starts;
  // Looks at the left channel only, at index 2 * i, with the previous left sample at 2 * i - 2.
  // Sample 19,200 gives 19,200 / 800 = frame 24. A sound that follows another without a silent
  // sample between them is not counted as a start.
  for (size_t i = 0; i < w.frames(); ++i)
    if (w.samples[2 * i] != 0 && (i == 0 || w.samples[2 * i - 2] == 0)) starts.push_back(i / 800);
  return starts;
}

}  // namespace

TEST_F(GameSound, MuteSwitchIsRememberedAndLeavesTheSaveAlone) {
  // Writes the new save first, so the values noted below are real ones to compare with after the
  // mute switch has been used.
  boot();
  const std::vector<std::string> keys = {"nowLv",     "money",        "lv_sta",       "lv_speed",
                                         "lv_income", "playerBikeID", "ifShowRaceBtn"};
  std::vector<int> before;
  for (const auto& k : keys) before.push_back(Prefs::getInt(k, -1));
  const std::string owned = Prefs::getString("bikeInfo");

  engine::GameObject* button = engine::GameObject::create("soundBtn");
  auto* toggle = button->add<SoundToggleCtr>();
  // The label is attached before the first frame, which is when the toggle writes its text.
  toggle->label = button->add<engine::ui::Label>();
  frame();
  EXPECT_EQ(toggle->label->text(), SoundToggleCtr::kOnText);
  EXPECT_FALSE(Prefs::hasKey(game_sounds::kMutedKey)) << "nothing is written until the player chooses";
  toggle->OnClick();
  EXPECT_EQ(toggle->label->text(), SoundToggleCtr::kOffText);
  EXPECT_EQ(Prefs::getInt(game_sounds::kMutedKey, -1), 1);
  EXPECT_EQ(engine::audio::masterVolume(), 0);

  // The button and its toggle are gone after this; the muted state has to come back from the
  // store.
  relaunch();
  EXPECT_TRUE(game_sounds::muted()) << "kept over a relaunch";
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Prefs::getInt(keys[i], -1), before[i]) << keys[i];
  EXPECT_EQ(Prefs::getString("bikeInfo"), owned);
  // Unmuting stores 0 and keeps the key, so a choice once made stays distinguishable from no
  // choice.
  game_sounds::setMuted(false);
  EXPECT_EQ(Prefs::getInt(game_sounds::kMutedKey, -1), 0);
}

TEST_F(GameSound, PedalTicksFollowTheCrankAndMutedRunsAreSilent) {
  game_sounds::install(testBank);
  for (bool muted : {false, true}) {
    // Set before the capture opens, so the whole recording is made in one state.
    game_sounds::setMuted(muted);
    Captured capture(dir_);
    engine::GameObject* crank = engine::GameObject::create("crank");
    game_sounds::followCrank(crank->transform());
    // 7.5 degrees a frame backwards (as the bike turns it): a half turn every 24 frames.
    for (int i = 0; i < 100; ++i) {
      // 100 frames at 7.5 degrees make 750 degrees, which passes four half turns (180, 360, 540,
      // 720) and stops short of a fifth.
      crank->transform()->setLocalRotation(crank->transform()->localRotation() *
                                           engine::angleAxis(7.5f, engine::vec3::back));
      frame();
    }
    const engine::audio::Wav w = capture.finish();
    const std::vector<size_t> starts = soundStarts(w);
    if (muted) {
      EXPECT_TRUE(starts.empty()) << "muted";
      continue;
    }
    // From 0 degrees it passes 180 after 24 frames, 360 after 48, ...; each tick is heard from
    // the frame after the one that turned the crank past the half turn.
    EXPECT_EQ(starts, (std::vector<size_t>{24, 48, 72, 96}));
    // The first left sample of frame 24. 0.1 is the level of effect 0 in the test bank and 0.55
    // the volume the tick is played at.
    EXPECT_NEAR(w.samples[2 * 24 * 800], 0.1f * 0.55f, 2e-3) << "the tick clip at the tick volume";
    // The audible pass runs first, so its crank is removed before the muted pass creates its own.
    engine::destroy(crank);
    frame();
  }
  game_sounds::setMuted(false);
}

TEST_F(GameSound, SilentRunMakesNoClipsAndPlaysNothing) {
  int made = 0;
  // No capture is opened here. The counter shows that install() only keeps the function and that
  // playing in a silent run never calls it.
  game_sounds::install([&made] {
    ++made;
    return testBank();
  });
  game_sounds::play(Sfx::Coin);
  game_sounds::setSpraying(true);
  frame();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(engine::audio::voiceCount(), 0);
}

TEST_F(GameSound, SprayHissLoopsUntilThePaintingStopsOrTheSceneGoes) {
  game_sounds::install(testBank);
  Captured capture(dir_);
  // Noted before the hiss starts, to show that the loop runs without a game object of its own.
  const size_t objects = rt_->objectCount();
  game_sounds::setSpraying(true);
  frame();
  game_sounds::setSpraying(true);  // held on: still the one loop
  frame();
  EXPECT_EQ(engine::audio::voiceCount(), 1);
  EXPECT_EQ(rt_->objectCount(), objects) << "sound adds nothing to the scene";
  game_sounds::setSpraying(false);
  frame();
  EXPECT_EQ(engine::audio::voiceCount(), 0);
  game_sounds::setSpraying(true);
  frame();
  // The hiss is still on at this point; setSpraying(false) is not called, so only the load can end
  // it.
  rt_->loadScene(1);
  frame();
  frame();
  EXPECT_EQ(engine::audio::voiceCount(), 0) << "a scene load stops it";
  const engine::audio::Wav w = capture.finish();
  // The effect's level in the test bank times 0.45, the volume of the hiss.
  const float hiss = 0.1f * float(int(Sfx::SprayHiss) + 1) * 0.45f;
  // Sample 100 lies in the first frame, 1000 in the second and 1700 in the third (1600 to 2399),
  // the one run after the painting stopped.
  EXPECT_NEAR(w.samples[2 * 100], hiss, 2e-3);
  EXPECT_NEAR(w.samples[2 * 1000], hiss, 2e-3) << "looped past its 480 samples";
  EXPECT_EQ(w.samples[2 * 1700], 0) << "stopped";
}
