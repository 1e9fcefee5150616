#pragma once
// Sound: clips (mono samples made in code), sources that play them on the listener or at a
// point, the listener, and the backend that mixes them.
//
// Backends, chosen per runtime before anything plays:
// - null (the default: tests and headless runs): silent; voices keep their time, nothing mixes;
// - OpenAL Soft on the sound device (a windowed game);
// - a capture: everything is mixed by game frames into a 16-bit stereo WAV file, through OpenAL
//   Soft's loopback device (no sound card needed) or through the null backend's own mixer.
//
// Timing: sound follows unscaled time, so slow motion does not slow it. A capture mixes at the
// start of every frame the audio up to that frame's time, so a sound started in a frame (or
// after it, between frames) whose unscaled time is t begins at sample round(t * rate), counted
// from the capture's start, and a run with a fixed frame time captures the same samples every
// time. Stops and pauses take effect at that point too; volume, pitch, positions and the
// listener are read at the next frame's start.
//
// Costs: with the null backend a play call records a voice and nothing is mixed; code that makes
// its clips only when `audio::heard()` pays nothing at all in a silent run. At most kMaxVoices
// voices play at once; a play beyond that is dropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/result.h"
#include "engine/math/math.h"

namespace engine {

namespace audio {
/// Sample rate of every mix and capture, and the synthesizer's default.
inline constexpr int kSampleRate = 48000;
inline constexpr int kMaxVoices = 48;
}  // namespace audio

/// A mono sound: samples in [-1, 1] at a sample rate. Immutable once made; share it freely.
class AudioClip {
 public:
  AudioClip(std::string name, std::vector<float> samples, int sampleRate = audio::kSampleRate);
  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  const std::vector<float>& samples() const { return samples_; }
  size_t sampleCount() const { return samples_.size(); }
  /// Seconds.
  double length() const { return double(samples_.size()) / sampleRate_; }

 private:
  std::string name_;
  std::vector<float> samples_;
  int sampleRate_;
};
using ClipRef = std::shared_ptr<const AudioClip>;

/// Plays a clip on the listener or at its object's position.
class AudioSource : public Component {
 public:
  ClipRef clip;
  /// 0 .. 1 (more is clamped to 1).
  float volume = 1;
  /// Playback rate: 2 plays an octave higher and twice as fast (clamped to 0.05 .. 8).
  float pitch = 1;
  bool loop = false;
  /// Starts playing whenever the source is enabled.
  bool playOnAwake = false;
  /// false: on the listener (no panning, no distance); true: at this object's position, fading
  /// with distance as minDistance / distance between minDistance and maxDistance.
  bool spatial = false;
  float minDistance = 1, maxDistance = 500;

  /// Starts the clip from its beginning (stopping what this source played before).
  void play();
  void stop();
  /// Holds the clip where it is; unPause continues from there.
  void pause();
  void unPause();
  /// Playing and not paused (a finished one-shot reads false).
  bool isPlaying() const;
  /// Seconds into the clip, or 0 when nothing plays.
  double time() const;
  /// Plays `clip` once from this source (its place, pitch and volume times `volumeScale`) beside
  /// whatever the source plays; it cannot be stopped.
  void playOneShot(ClipRef oneShot, float volumeScale = 1);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class AudioSystem;
  // A copy (instantiate) starts silent: the voice stays with the original.
  struct Voice {
    uint32_t id = 0;
    Voice() = default;
    Voice(const Voice&) {}
    Voice& operator=(const Voice&) { return *this; }
  };
  Voice voice_;
  bool paused_ = false;
};

/// Where the sound is heard from. The first enabled listener on an active object; without one,
/// the main camera; without that, the origin looking along +z.
class AudioListener : public Component {
 protected:
  void onEnable() override;
  void onDisable() override;
};

namespace audio {

/// Silent: nothing is mixed or heard (the default).
void useNullBackend();
/// Plays on the default sound device through OpenAL Soft; fails when no device opens, and the
/// null backend stays.
Result<> useOpenAlDevice();

enum class Mixer { OpenAl, Null };
/// From now on mixes everything by game frames into a 16-bit stereo WAV at kSampleRate instead
/// of a device; sample 0 is now (the time of this frame, or of the last one between frames).
/// Fails when the file cannot be written or the mixer is not available (OpenAL without the
/// loopback extension).
Result<> captureTo(const std::string& wavPath, Mixer mixer = Mixer::OpenAl);
/// Mixes what is left up to the last frame's time, completes the capture file and returns
/// to the null backend; fails when writing failed. Nothing to do without a capture.
Result<> finishCapture();

/// "null", "openal", "openal-loopback" or "null-capture".
const char* backendName();
/// Whether sound is heard or captured (false on the null backend).
bool heard();

/// Plays a clip once on the listener.
void playOneShot(ClipRef clip, float volume = 1, float pitch = 1);
/// Plays a clip once at a world position (pitch as AudioSource::pitch).
void playClipAtPoint(ClipRef clip, Vec3 position, float volume = 1, float pitch = 1);
/// Loops a clip on the listener until stopLoop, for a sound that belongs to no object (the
/// game's own ambience, a tool's hum). Returns its id, 0 when it could not start.
uint32_t startLoop(ClipRef clip, float volume = 1, float pitch = 1);
/// Stops a loop (nothing when it already ended or the id is 0).
void stopLoop(uint32_t id);
/// Whether the loop still plays (held by a pause counts).
bool loopPlaying(uint32_t id);

/// The listener's volume over everything, 0 .. 1 (0 mutes).
void setMasterVolume(float volume);
float masterVolume();
/// Holds every voice (as the application's pause does) until set false again.
void setPaused(bool paused);
bool paused();
/// Voices playing or paused now.
int voiceCount();

// ---- the synthesizer: short effects from notes ------------------------------------------------
namespace synth {

enum class Wave { Sine, Triangle, Square, Saw, Noise };

/// A note's level: rises from 0 over `attack` seconds, falls to `sustain` over `decay`, holds,
/// and fades to 0 over its last `release` seconds.
struct Envelope {
  float attack = 0.002f;
  float decay = 0;
  float sustain = 1;
  float release = 0.02f;
};

/// One note of a clip. Made by tone() or noise() and shaped by the chained setters:
///   synth::tone(Wave::Sine, 880, 0.12f).to(1320).at(0.05f).gain(0.4f).shape(0.003f, 0.05f, 0.3f, 0.04f)
struct Note {
  Wave wave = Wave::Sine;
  /// Pitch at the start; with endHz > 0 it sweeps exponentially to endHz over the note (a chirp).
  float hz = 440;
  float endHz = 0;
  /// Start within the clip and length, in seconds.
  float start = 0;
  float seconds = 0.1f;
  float volume = 0.5f;
  Envelope envelope;
  /// One-pole filters on the note, in Hz (0: off): low-pass dulls, high-pass thins (a hiss).
  float lowpassHz = 0, highpassHz = 0;
  /// Noise only: the seed of the note's own generator (the game's random numbers are untouched).
  uint32_t seed = 1;

  Note& to(float hz_) { return endHz = hz_, *this; }
  Note& at(float seconds_) { return start = seconds_, *this; }
  Note& gain(float volume_) { return volume = volume_, *this; }
  Note& shape(float attack, float decay, float sustain, float release) {
    return envelope = {attack, decay, sustain, release}, *this;
  }
  Note& lowpass(float hz_) { return lowpassHz = hz_, *this; }
  Note& highpass(float hz_) { return highpassHz = hz_, *this; }
};
inline Note tone(Wave wave, float hz, float seconds) {
  Note n;
  n.wave = wave;
  n.hz = hz;
  n.seconds = seconds;
  return n;
}
inline Note noise(float seconds, uint32_t seed = 1) {
  Note n = tone(Wave::Noise, 0, seconds);
  n.seed = seed;
  return n;
}

/// The sum of the notes, clamped to [-1, 1], as long as the last note's end.
ClipRef make(std::string name, const std::vector<Note>& notes, int sampleRate = kSampleRate);

}  // namespace synth

// ---- WAV files --------------------------------------------------------------------------------

/// Interleaved samples in [-1, 1].
struct Wav {
  int sampleRate = kSampleRate;
  int channels = 2;
  std::vector<float> samples;
  size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};
/// Reads a 16-bit PCM WAV file; an error for anything else or a damaged file.
Result<Wav> readWav(const std::string& path);
/// Writes 16-bit PCM (samples clamped to [-1, 1]).
Result<> writeWav(const std::string& path, const Wav& wav);

}  // namespace audio
}  // namespace engine
