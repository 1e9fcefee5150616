#pragma once
// The interface between the audio system and a backend (OpenAL Soft or null), and the WAV
// stream a capture writes into. Internal to engine/audio: nothing outside the module includes it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/audio/audio.h"

namespace engine::audio::detail {

/// What a voice plays with; a backend applies it when the voice starts and at every update.
struct VoiceState {
  float gain = 1;
  float pitch = 1;
  bool loop = false;
  bool spatial = false;
  Vec3 position{0};
  float minDistance = 1, maxDistance = 500;
};

struct ListenerState {
  Vec3 position{0};
  Quat rotation = identityQuat();
  float gain = 1;
};

/// Gains of a voice on the left and right channel, heard from `listener`: inverse distance
/// clamped to [minDistance, maxDistance] and a balance pan for spatial voices, the plain gain
/// on both channels otherwise. The null mixer uses it; OpenAL Soft computes its own.
void channelGains(const VoiceState& v, const ListenerState& listener, float& left, float& right);

/// A 16-bit WAV written as it grows; the sizes in its header follow every second of sound and
/// are set exactly by close().
class WavStream {
 public:
  ~WavStream();
  Result<> open(const std::string& path, int sampleRate, int channels);
  /// Interleaved float frames, clamped to [-1, 1].
  void write(const float* samples, size_t frames);
  /// Sets the header's sizes and closes; the error says why the file is incomplete.
  Result<> close();
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int sampleRate_ = 0, channels_ = 2;
  uint64_t frames_ = 0, headerFrames_ = 0;
  bool failed_ = false, tooLong_ = false;
  int16_t buffer_[4096];
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual bool heard() const = 0;
  /// Starts voice `id` (ids are never reused); false when no voice is free.
  virtual bool start(uint32_t id, ClipRef clip, const VoiceState& state) = 0;
  virtual void update(uint32_t id, const VoiceState& state) = 0;
  virtual void setPaused(uint32_t id, bool paused) = 0;
  virtual void stop(uint32_t id) = 0;
  /// Still playing or paused; false once it stopped or a one-shot ran out.
  virtual bool alive(uint32_t id) = 0;
  /// Seconds into the clip.
  virtual double position(uint32_t id) = 0;
  virtual void setListener(const ListenerState& listener) = 0;
  /// Frame-driven mixing: everything up to `seconds` after the backend was made. A device
  /// backend mixes on its own clock and ignores it.
  virtual void mixUntil(double seconds) = 0;
  /// Completes the capture, if any; fails when writing failed.
  virtual Result<> finish() = 0;
};

/// Silent, or mixing into `capture` when one is given (opened).
std::unique_ptr<Backend> makeNullBackend(std::unique_ptr<WavStream> capture);
/// The sound device, or (with `capture`) the loopback device mixing into it; the error says why
/// OpenAL cannot open it.
Result<std::unique_ptr<Backend>> makeOpenAlBackend(std::unique_ptr<WavStream> capture);

}  // namespace engine::audio::detail
