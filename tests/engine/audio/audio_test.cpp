/*
 * Renders short scenes into a temporary WAV file and checks the mixed result sample by sample. A
 * Capture owns the runtime, steps it in frames of 1/60 s and must finish the file before it is
 * read back, so a sound's place in the file follows from the frame it was started in. The Mixers
 * tests run the same expectations on the null and the OpenAL mixer, with small tolerances where
 * the two may differ. The rest covers the null mixer's exact arithmetic, the silent default
 * backend, the synthesiser and the WAV reader and writer.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/core.h"
#include "engine/render/camera.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60;
// Frame n of a run starts at sample n * 800 of each channel, which is how the tests find a sound
// in the file.
constexpr size_t kFrameSamples = audio::kSampleRate / 60;  // 800

// Must be called from a running test, since the name comes from the current test's info. The
// process id and the tag keep parallel runs and several files of one test apart.
fs::path tempFile(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + tag;
  // Parameterised tests have slashes in their suite and test names, which would otherwise be taken
  // for folders.
  for (char& c : name)
    if (c == '/') c = '_';
  return fs::temp_directory_path() / ("crankset-audio-" + std::to_string(getpid()) + "-" + name + ".wav");
}

/// A clip whose samples are `value` (or a ramp 0, 1/n, 2/n, ... when value < 0).
ClipRef flatClip(size_t n, float value) {
  std::vector<float> s(n);
  // On the ramp a sample's value gives its position: with n = 160, a reading of 0.25 means sample
  // 40. That shows where in the clip the mixer was, which a constant cannot.
  for (size_t i = 0; i < n; ++i) s[i] = value >= 0 ? value : float(i) / float(n);
  return std::make_shared<AudioClip>("test", std::move(s));
}

/// A runtime whose audio goes into a capture file through one of the mixers.
class Capture {
 public:
  // rt is declared before the private members and so is constructed first: the runtime is up
  // before captureTo is called, and it goes down after the file has been removed.
  explicit Capture(audio::Mixer mixer, const std::string& tag = "capture") : path_(tempFile(tag)) {
    log::setStderrEnabled(false);
    auto capture = audio::captureTo(path_.string(), mixer);
    // The outcome is kept because a constructor cannot use ASSERT_ to end the test. Tests that
    // need the capture check ok() themselves.
    ok_ = capture.ok();
    EXPECT_TRUE(ok_) << capture.error();
  }
  ~Capture() { fs::remove(path_); }
  bool ok() const { return ok_; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(kDt);
  }
  /// Completes the file and reads it back.
  audio::Wav finish() {
    auto saved = audio::finishCapture();
    EXPECT_TRUE(saved) << saved.error();
    auto wav = audio::readWav(path_.string());
    EXPECT_TRUE(wav) << wav.error();
    // On failure an empty Wav comes back, so the test goes on to fail at its size check or in at()
    // below.
    return wav.valueOr(audio::Wav{});
  }
  const fs::path& path() const { return path_; }

  Runtime rt;

 private:
  fs::path path_;
  bool ok_ = false;
};

// The samples are interleaved, left then right. at() throws past the end, so a capture that came
// out too short fails the test instead of reading stray memory.
float left(const audio::Wav& w, size_t frame) { return w.samples.at(2 * frame); }
float right(const audio::Wav& w, size_t frame) { return w.samples.at(2 * frame + 1); }

class Mixers : public ::testing::TestWithParam<audio::Mixer> {};

}  // namespace

// The suffix must be unique for each value. A third mixer would be named "OpenAl" by this lambda
// and clash, so it needs its own branch.
INSTANTIATE_TEST_SUITE_P(Audio, Mixers, ::testing::Values(audio::Mixer::Null, audio::Mixer::OpenAl),
                         [](const auto& info) { return info.param == audio::Mixer::Null ? "Null" : "OpenAl"; });

TEST_P(Mixers, OneShotLandsAtItsStartSampleWithItsVolume) {
  Capture c(GetParam());
  ASSERT_TRUE(c.ok());
  // Output that goes to a capture counts as heard, unlike the default null backend further down.
  EXPECT_TRUE(audio::heard());
  c.frames(3);
  audio::playOneShot(flatClip(100, 1.0f), 0.5f);  // between frames 3 and 4: starts at the end of frame 3
  c.frames(3);
  audio::Wav w = c.finish();
  ASSERT_EQ(w.frames(), 6 * kFrameSamples);
  ASSERT_EQ(w.channels, 2);
  EXPECT_EQ(w.sampleRate, audio::kSampleRate);
  const size_t at = 3 * kFrameSamples;
  // The sample just before the start must still be silent, which pins the start to the exact
  // sample.
  EXPECT_NEAR(left(w, at - 1), 0, 1e-4);
  for (size_t i : {at, at + 1, at + 50, at + 98}) {
    EXPECT_NEAR(left(w, i), 0.5, 2e-3) << i - at;
    EXPECT_NEAR(right(w, i), 0.5, 2e-3) << i - at;
  }
  // The mixer may fade the very last sample of a clip; after it, silence.
  for (size_t i = at + 101; i < w.frames(); ++i) ASSERT_NEAR(left(w, i), 0, 1e-4) << i - at;
}

TEST_P(Mixers, LoopRepeatsUntilStoppedAndTakesNewVolumeWithinAFrame) {
  Capture c(GetParam());
  ASSERT_TRUE(c.ok());
  GameObject* o = GameObject::create("speaker");
  AudioSource* s = o->add<AudioSource>();
  // 800 / 160 is a whole number, so each frame starts at phase 0 and i % 160 gives the ramp
  // position anywhere in the file.
  s->clip = flatClip(160, -1);  // a ramp, 5 periods per frame
  s->loop = true;
  s->play();
  c.frames(2);
  EXPECT_TRUE(s->isPlaying());
  s->volume = 0.5f;  // OpenAL fades to it over the next frame, the null mixer jumps
  c.frames(2);
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  c.frames(1);
  audio::Wav w = c.finish();
  ASSERT_EQ(w.frames(), 5 * kFrameSamples);
  // 37 shares no factor with 160, so the checks land on different points of the ramp instead of
  // the same few.
  for (size_t i = 0; i < 2 * kFrameSamples; i += 37)
    ASSERT_NEAR(left(w, i), float(i % 160) / 160, 2e-3) << "sample " << i;
  // The third frame is left out because the volume may still be moving there. From the fourth on,
  // both mixers must be at half volume.
  for (size_t i = 3 * kFrameSamples; i < 4 * kFrameSamples; i += 37)
    ASSERT_NEAR(left(w, i), 0.5f * float(i % 160) / 160, 2e-3) << "sample " << i;
  // The first 8 samples after the stop are not checked, which leaves a mixer room for a short
  // fade.
  for (size_t i = 4 * kFrameSamples + 8; i < 5 * kFrameSamples; ++i) ASSERT_NEAR(left(w, i), 0, 1e-4) << i;
}

TEST_P(Mixers, ApplicationPauseSilencesAndResumesWhereItWas) {
  Capture c(GetParam());
  ASSERT_TRUE(c.ok());
  GameObject* o = GameObject::create("speaker");
  AudioSource* s = o->add<AudioSource>();
  s->clip = flatClip(3 * kFrameSamples, -1);  // one ramp over three frames
  s->play();
  c.frames(1);
  c.rt.setApplicationPaused(true);
  // These two frames still write 1600 samples of silence to the file while the clip's position
  // stands still.
  c.frames(2);
  EXPECT_TRUE(s->isPlaying()) << "held, not stopped";
  c.rt.setApplicationPaused(false);
  // Two frames play the remaining 1600 samples of the clip, and the third lets the source be seen
  // as ended.
  c.frames(3);
  audio::Wav w = c.finish();
  ASSERT_EQ(w.frames(), 6 * kFrameSamples);
  const float step = 1.0f / float(3 * kFrameSamples);
  EXPECT_NEAR(left(w, kFrameSamples - 1), step * float(kFrameSamples - 1), 2e-3);
  for (size_t i = kFrameSamples + 8; i < 3 * kFrameSamples; ++i) ASSERT_NEAR(left(w, i), 0, 1e-4) << "paused, " << i;
  // It goes on from the sample it was held at.
  for (size_t k : {size_t(0), size_t(1), size_t(500), kFrameSamples + 7})
    EXPECT_NEAR(left(w, 3 * kFrameSamples + 8 + k), step * float(kFrameSamples + 8 + k), 3e-3) << k;
  EXPECT_FALSE(s->isPlaying()) << "ended after its three frames";
}

TEST_P(Mixers, SameFramesMixTheSameSamples) {
  std::vector<float> first;
  for (int run = 0; run < 2; ++run) {
    // Built anew for each run, so both start from a fresh runtime, and the tag gives each its own
    // file.
    Capture c(GetParam(), "run" + std::to_string(run));
    ASSERT_TRUE(c.ok());
    auto tone = audio::synth::make("tone", {audio::synth::tone(audio::synth::Wave::Saw, 330, 0.2f).to(660)});
    GameObject* o = GameObject::create("speaker");
    o->transform()->setPosition({3, 0, 2});
    AudioSource* s = o->add<AudioSource>();
    s->clip = tone;
    s->spatial = true;
    // A pitch of 1.3 makes the mixer read between samples, and position, sliding tone and the
    // overlapping one-shot add further rounding. The comparison below is exact all the same.
    s->pitch = 1.3f;
    s->play();
    c.frames(5);
    audio::playOneShot(tone, 0.7f, 0.8f);
    c.frames(10);
    audio::Wav w = c.finish();
    if (run == 0)
      first = w.samples;
    else
      EXPECT_TRUE(w.samples == first) << "two runs of the same frames differ";
  }
  // Two silent runs would be equal too, so the first must contain audible sound.
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.1f);
}

TEST(AudioNullMixer, SpatialVoiceFadesWithDistanceAndPansToItsSide) {
  Capture c(audio::Mixer::Null);
  GameObject* cam = GameObject::create("listener");
  cam->add<AudioListener>();
  cam->transform()->setPosition({10, 0, 0});
  // A quarter turn to the left: the world's +z is now on the listener's right.
  cam->transform()->setRotation(angleAxis(-90, vec3::up));
  // The listener is placed before this frame and the sound starts after it, so its first sample is
  // number 800.
  c.frames(1);
  audio::playClipAtPoint(flatClip(400, 1.0f), {10, 0, 4});
  c.frames(1);
  audio::Wav w = c.finish();
  EXPECT_NEAR(left(w, kFrameSamples + 10), 0, 1e-3);
  EXPECT_NEAR(right(w, kFrameSamples + 10), 0.25, 2e-3) << "minDistance 1 / distance 4";
}

TEST(AudioNullMixer, WithoutAListenerTheMainCameraHears) {
  Capture c(audio::Mixer::Null);
  GameObject* cam = GameObject::create("Main Camera");
  cam->setTag(Camera::kMainTag);
  cam->add<Camera>();
  cam->transform()->setPosition({0, 0, -2});
  GameObject* other = GameObject::create("other camera");
  other->add<Camera>();
  // From this camera the sound is about 52 m away and would come out near 0.02, so the 0.5
  // expected below shows that the tagged camera was used.
  other->transform()->setPosition({50, 0, 0});
  audio::playClipAtPoint(flatClip(400, 1.0f), {-2, 0, -2});  // 2 m to the main camera's left
  c.frames(1);
  audio::Wav w = c.finish();
  EXPECT_NEAR(left(w, 10), 0.5, 2e-3);
  EXPECT_NEAR(right(w, 10), 0, 1e-3);
}

TEST(AudioNullMixer, PitchPlaysFasterAndMasterVolumeScalesEverything) {
  Capture c(audio::Mixer::Null);
  audio::setMasterVolume(0.5f);
  audio::playOneShot(flatClip(400, 0.8f), 1, 2);
  c.frames(1);
  audio::Wav w = c.finish();
  // 0.8 from the clip, times 1 for the voice, times 0.5 for the master, gives 0.4.
  EXPECT_NEAR(left(w, 0), 0.4, 2e-3);
  EXPECT_NEAR(left(w, 198), 0.4, 2e-3);
  EXPECT_NEAR(left(w, 201), 0, 1e-4) << "400 samples at twice the rate last 200";
}

TEST(AudioNullMixer, CaptureCutShortStillPlaysUpToItsLastSecond) {
  Capture c(audio::Mixer::Null);
  audio::playOneShot(flatClip(audio::kSampleRate * 3, 0.5f));
  c.frames(150);  // 2.5 s mixed, the file not closed (as if the run were killed now)
  auto cut = audio::readWav(c.path().string());
  ASSERT_TRUE(cut) << cut.error();
  // 150 frames are 120000 samples per channel. The file on disk may lag behind that by at most
  // half a second.
  EXPECT_GE(cut->frames(), size_t(2 * audio::kSampleRate));
  EXPECT_LE(cut->frames(), size_t(2.5 * audio::kSampleRate));
  // The index counts interleaved samples, so this is the left channel one second in and well
  // inside the clip.
  EXPECT_NEAR(cut->samples[2 * audio::kSampleRate], 0.5f, 2e-3);
  EXPECT_EQ(c.finish().frames(), size_t(2.5 * audio::kSampleRate)) << "closing sets the exact length";
}

TEST(AudioNullBackend, SilentByDefaultAndKeepsTime) {
  log::setStderrEnabled(false);
  Runtime rt;
  EXPECT_STREQ(audio::backendName(), "null");
  EXPECT_FALSE(audio::heard());
  GameObject* o = GameObject::create("speaker");
  AudioSource* s = o->add<AudioSource>();
  s->clip = flatClip(audio::kSampleRate / 2, 1.0f);  // half a second
  s->play();
  for (int i = 0; i < 20; ++i) rt.frame(kDt);
  EXPECT_TRUE(s->isPlaying());
  // Playback time moves with the frames although nothing is heard, so game code that waits for a
  // sound works without a device.
  EXPECT_NEAR(s->time(), 20 * kDt, 1e-3);
  // 35 frames are 0.583 s, past the clip's 0.5 s. The source has ended and its voice has been
  // released.
  for (int i = 0; i < 15; ++i) rt.frame(kDt);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio::voiceCount(), 0);
  EXPECT_TRUE(audio::finishCapture()) << "nothing to finish";
}

TEST(AudioSynth, TonesChirpsEnvelopesAndNoise) {
  using audio::synth::Wave;
  // Counts sign changes between neighbours in the range, with zero taken as positive. A pure tone
  // gives two per period, so the count measures its frequency.
  auto crossings = [](const std::vector<float>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
  };
  auto tone = audio::synth::make("a", {audio::synth::tone(Wave::Sine, 1000, 0.5f).gain(0.8f)});
  ASSERT_EQ(tone->sampleCount(), size_t(audio::kSampleRate / 2));
  EXPECT_NEAR(crossings(tone->samples(), 0, tone->sampleCount()), 1000, 3) << "2 per period, 500 periods";
  EXPECT_NEAR(*std::max_element(tone->samples().begin(), tone->samples().end()), 0.8f, 1e-3);
  EXPECT_NEAR(tone->samples().back(), 0, 1e-3) << "the release ends at silence";
  EXPECT_NEAR(tone->samples().front(), 0, 1e-3);

  auto chirp = audio::synth::make("up", {audio::synth::tone(Wave::Triangle, 200, 1).to(1600)});
  const size_t tenth = chirp->sampleCount() / 10;
  // The pitch rises eightfold over the second, so the last tenth must cross more than four times
  // as often as the first.
  EXPECT_LT(crossings(chirp->samples(), 0, tenth), crossings(chirp->samples(), 9 * tenth, 10 * tenth) / 4);

  auto two = audio::synth::make("two", {audio::synth::tone(Wave::Sine, 500, 0.1f).at(0.25f)});
  // The clip reaches to the end of its note: 0.25 s of delay plus 0.1 s of tone.
  EXPECT_EQ(two->sampleCount(), size_t(0.35 * audio::kSampleRate));
  EXPECT_EQ(two->samples()[size_t(0.2 * audio::kSampleRate)], 0) << "silent before the note's start";

  audio::synth::Note hiss = audio::synth::noise(0.1f, 7).highpass(3000);
  auto a = audio::synth::make("n", {hiss}), b = audio::synth::make("n", {hiss});
  // a and b are already made at this point, so only the third clip gets the new seed. The same
  // seed must repeat the noise exactly and another must not.
  hiss.seed = 8;
  auto other = audio::synth::make("n", {hiss});
  EXPECT_TRUE(a->samples() == b->samples());
  EXPECT_FALSE(a->samples() == other->samples());
  // Above the high-pass most energy alternates fast: far more crossings than a 3 kHz tone's.
  EXPECT_GT(crossings(a->samples(), 0, a->sampleCount()), 600);
}

TEST(AudioWav, RoundTripAndClearErrors) {
  audio::Wav w;
  w.sampleRate = 22050;
  w.channels = 1;
  w.samples = {0, 0.5f, -0.5f, 1, -1, 2};
  const fs::path p = tempFile("roundtrip");
  auto written = audio::writeWav(p.string(), w);
  ASSERT_TRUE(written) << written.error();
  auto back = audio::readWav(p.string());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->sampleRate, 22050);
  EXPECT_EQ(back->channels, 1);
  ASSERT_EQ(back->samples.size(), 6u);
  EXPECT_NEAR(back->samples[1], 0.5f, 1e-4);
  EXPECT_NEAR(back->samples[5], 1, 1e-4) << "clamped";

  fs::resize_file(p, 50);  // the data chunk now claims more than the file holds
  // A file shorter than its header claims is an error here, while a capture left open above still
  // reads back, so a capture must not claim more than it has written.
  auto cutShort = audio::readWav(p.string());
  EXPECT_FALSE(cutShort);
  EXPECT_NE(cutShort.error().find("cut short"), std::string::npos) << cutShort.error();
  // The temporary stream replaces the old content and closes at the end of the statement, before
  // the file is read.
  std::ofstream(p) << "not a sound";
  auto notAWav = audio::readWav(p.string());
  EXPECT_FALSE(notAWav);
  EXPECT_NE(notAWav.error().find("not a WAV"), std::string::npos) << notAWav.error();
  fs::remove(p);

  Runtime rt;
  auto capture = audio::captureTo("/no/such/folder/x.wav", audio::Mixer::Null);
  EXPECT_FALSE(capture);
  EXPECT_NE(capture.error().find("/no/such/folder/x.wav"), std::string::npos) << capture.error();
  // The failed start must leave the silent backend in place, and its message must name the path.
  EXPECT_STREQ(audio::backendName(), "null");
}
