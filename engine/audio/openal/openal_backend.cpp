// The OpenAL Soft backend: one AL source per voice, AL buffers per clip (mono for voices at a
// point; for voices on the listener a stereo copy played on direct channels, so they reach both
// speakers at their own volume instead of OpenAL's centre-pan level). On the sound device
// OpenAL mixes on its own clock; with a capture it runs on the loopback device
// (ALC_SOFT_loopback), which mixes only when asked, frame by frame, into the capture's stream.
//
// OpenAL is right-handed (-z forward); the engine is left-handed (+z forward): z flips on the way.
#include <AL/al.h>
#include <AL/alc.h>
#ifdef __EMSCRIPTEN__
// The browser's OpenAL (on Web Audio) has no extension header: the names are declared here (as
// OpenAL Soft's header has them) so the same code builds; the checks below find which exist.
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_HRTF_SOFT 0x1992
#define ALC_OUTPUT_LIMITER_SOFT 0x199A
#define ALC_STEREO_SOFT 0x1501
#define ALC_FLOAT_SOFT 0x1406
#define AL_DIRECT_CHANNELS_SOFT 0x1033
#define AL_FORMAT_MONO_FLOAT32 0x10010
#define AL_FORMAT_STEREO_FLOAT32 0x10011
typedef ALCdevice* (*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar*);
typedef void (*LPALCRENDERSAMPLESSOFT)(ALCdevice*, ALCvoid*, ALCsizei);
#else
#include <AL/alext.h>
#endif

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/audio/backend.h"

namespace engine::audio::detail {
namespace {

// Plays voices through OpenAL sources, on the default device or, for a capture, on a loopback
// device rendered block by block into the WAV stream. Opening must succeed before anything else is
// called, because it makes the context current that the other AL calls rely on. Starting a voice
// fetches or builds the clip's buffer, takes a spare source or generates one, and applies the
// state; later updates go through the same routine. Sources return to a spare list when a voice is
// stopped or found finished, while buffers stay cached until their clip is gone.
void alVector(ALenum param, Vec3 v, ALuint source = 0, bool listener = false) {
  if (listener)
    alListener3f(param, v.x, v.y, -v.z);
  else
    alSource3f(source, param, v.x, v.y, -v.z);
}

class OpenAlBackend final : public Backend {
 public:
  // Order matters: a buffer cannot be deleted while a source uses it, so sources go first, then
  // buffers, then the context they live in, then the device. The null checks let this also clean
  // up after an open() that gave up halfway.
  ~OpenAlBackend() override {
    if (context_) {
      for (const Voice& v : voices_) alDeleteSources(1, &v.source);
      if (!freeSources_.empty()) alDeleteSources(ALsizei(freeSources_.size()), freeSources_.data());
      for (auto& [clip, b] : buffers_)
        for (ALuint buffer : {b.mono, b.stereo})
          if (buffer) alDeleteBuffers(1, &buffer);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
  }

  Result<> open(std::unique_ptr<WavStream> capture) {
    capture_ = std::move(capture);
    if (!capture_) {
      device_ = alcOpenDevice(nullptr);
      if (!device_) return Error{"OpenAL found no sound device"};
      context_ = alcCreateContext(device_, nullptr);
    } else {
      if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return Error{"this OpenAL has no loopback device (ALC_SOFT_loopback)"};
      auto openLoopback =
          reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
      // Extension functions are looked up at run time and may come back null, so both pointers are
      // checked before the device is used.
      render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
      device_ = openLoopback ? openLoopback(nullptr) : nullptr;
      if (!device_ || !render_) return Error{"OpenAL's loopback device did not open"};
      // Float output: no dither and no limiter, so the same frames always mix to the same samples.
      const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                   ALC_STEREO_SOFT,
                                   ALC_FORMAT_TYPE_SOFT,
                                   ALC_FLOAT_SOFT,
                                   ALC_FREQUENCY,
                                   kSampleRate,
                                   ALC_HRTF_SOFT,
                                   ALC_FALSE,
                                   ALC_OUTPUT_LIMITER_SOFT,
                                   ALC_FALSE,
                                   0};
      context_ = alcCreateContext(device_, attributes);
      // Two floats per frame, matching the stereo float format requested from the context.
      mix_.resize(2 * kBlock);
    }
    if (!context_ || !alcMakeContextCurrent(context_)) return Error{"OpenAL could not make a context"};
    // With a rolloff of 1 this model gives reference distance / distance, the same falloff as
    // channelGains(): 1 / 4 = 0.25 at four times the reference distance.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    float32_ = alIsExtensionPresent("AL_EXT_FLOAT32");
    directChannels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
    voices_.reserve(kMaxVoices);
    return {};
  }

  const char* name() const override { return capture_ ? "openal-loopback" : "openal"; }
  bool heard() const override { return true; }

  bool start(uint32_t id, ClipRef clip, const VoiceState& state) override {
    // Finished voices still count towards the limit until alive() or stop() releases them.
    if (!clip || clip->sampleCount() == 0 || voices_.size() >= size_t(kMaxVoices)) return false;
    const ALuint buffer = bufferFor(clip, !state.spatial);
    if (!buffer) return false;
    ALuint source = 0;
    // A source is generated only when no spare exists and fewer than kMaxVoices voices are held,
    // so spare and playing sources together never exceed kMaxVoices.
    if (!freeSources_.empty()) {
      source = freeSources_.back();
      freeSources_.pop_back();
    } else {
      // Clears an error left by an earlier call, which would otherwise be taken for a failure of
      // alGenSources.
      alGetError();
      alGenSources(1, &source);
      if (alGetError() != AL_NO_ERROR) return false;
    }
    alSourcei(source, AL_BUFFER, ALint(buffer));
    // A reused source still carries its last voice's settings, so the state is applied before it
    // plays.
    apply(source, state, state.spatial);
    alSourcePlay(source);
    voices_.push_back({id, source, state.spatial, std::move(clip)});
    return true;
  }

  void update(uint32_t id, const VoiceState& state) override {
    // The voice's own spatial flag is passed and the one in `state` ignored, since the mono or
    // stereo buffer was already picked from it.
    if (Voice* v = find(id)) apply(v->source, state, v->spatial);
  }

  void setPaused(uint32_t id, bool paused) override {
    Voice* v = find(id);
    if (!v) return;
    ALint s = 0;
    alGetSourcei(v->source, AL_SOURCE_STATE, &s);
    // The state is checked first because alSourcePlay restarts a source that is already playing
    // and would revive one that has finished.
    if (paused && s == AL_PLAYING) alSourcePause(v->source);
    if (!paused && s == AL_PAUSED) alSourcePlay(v->source);
  }

  void stop(uint32_t id) override {
    for (size_t i = 0; i < voices_.size(); ++i)
      if (voices_[i].id == id) return release(i);
  }

  bool alive(uint32_t id) override {
    for (size_t i = 0; i < voices_.size(); ++i) {
      if (voices_[i].id != id) continue;
      ALint s = 0;
      alGetSourcei(voices_[i].source, AL_SOURCE_STATE, &s);
      if (s == AL_PLAYING || s == AL_PAUSED) return true;
      // A finished voice is reclaimed here, so asking whether it is alive also frees its place and
      // its source for the next start.
      release(i);
      return false;
    }
    return false;
  }

  double position(uint32_t id) override {
    Voice* v = find(id);
    if (!v) return 0;
    ALfloat seconds = 0;
    alGetSourcef(v->source, AL_SEC_OFFSET, &seconds);
    return seconds;
  }

  void setListener(const ListenerState& l) override {
    alVector(AL_POSITION, l.position, 0, true);
    const Vec3 at = l.rotation * vec3::forward, up = l.rotation * vec3::up;
    // AL takes six floats, the forward vector and then the up vector, each with z flipped like the
    // positions.
    const ALfloat orientation[] = {at.x, at.y, -at.z, up.x, up.y, -up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, std::clamp(l.gain, 0.0f, 1.0f));
  }

  void mixUntil(double seconds) override {
    if (!capture_) return;
    const int64_t target = std::llround(seconds * kSampleRate);
    // Renders in blocks that fit the mix buffer: 2500 frames due become 1024, 1024 and 452. A
    // target already reached renders nothing.
    while (done_ < target) {
      const int64_t frames = std::min<int64_t>(target - done_, kBlock);
      render_(device_, mix_.data(), ALCsizei(frames));
      capture_->write(mix_.data(), size_t(frames));
      done_ += frames;
    }
  }

  Result<> finish() override { return capture_ ? capture_->close() : Result<>{}; }

 private:
  static constexpr int64_t kBlock = 1024;
  struct Voice {
    uint32_t id;
    ALuint source;
    // An update cannot change this for a voice that is already playing.
    bool spatial;  // fixed when it starts: it chose the buffer
    ClipRef clip;  // kept alive while its buffers play
  };
  struct Buffers {
    // Weak, so the cache does not keep a clip alive; expiry tells bufferFor() when the buffers can
    // go.
    std::weak_ptr<const AudioClip> clip;
    ALuint mono = 0, stereo = 0;
  };

  Voice* find(uint32_t id) {
    for (Voice& v : voices_)
      if (v.id == id) return &v;
    return nullptr;
  }

  void release(size_t i) {
    const ALuint source = voices_[i].source;
    alSourceStop(source);
    // Detaching the buffer lets it be deleted once the clip expires; it happens before the erase
    // drops the voice's hold on the clip.
    alSourcei(source, AL_BUFFER, 0);
    freeSources_.push_back(source);
    voices_.erase(voices_.begin() + ptrdiff_t(i));
  }

  void apply(ALuint source, const VoiceState& s, bool spatial) const {
    alSourcef(source, AL_GAIN, std::clamp(s.gain, 0.0f, 1.0f));
    // The same pitch range as the null backend, so a voice advances at the same rate in both.
    alSourcef(source, AL_PITCH, std::clamp(s.pitch, 0.05f, 8.0f));
    alSourcei(source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
    // Set both ways, because a reused source may last have played the other kind of voice.
    if (directChannels_) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, spatial ? AL_FALSE : AL_TRUE);
    if (spatial) {
      alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
      alVector(AL_POSITION, s.position, source);
      const float nearest = std::max(s.minDistance, 1e-4f);
      alSourcef(source, AL_REFERENCE_DISTANCE, nearest);
      // Keeps the maximum at or above the reference distance, as the clamped distance model
      // expects.
      alSourcef(source, AL_MAX_DISTANCE, std::max(nearest, s.maxDistance));
      alSourcef(source, AL_ROLLOFF_FACTOR, 1);
    } else {
      // On the listener: no distance and no panning.
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      // The zero position is relative to the listener, so the voice stays with it wherever it
      // moves.
      alSource3f(source, AL_POSITION, 0, 0, 0);
      alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    }
  }

  /// The clip's mono or stereo AL buffer, made on first use; buffers of clips that are gone are
  /// freed here.
  ALuint bufferFor(const ClipRef& clip, bool stereo) {
    // Expired entries go before the lookup: the key is a bare address, and a new clip at the same
    // address must not get the old clip's buffers. Playing voices hold their clips, so none of the
    // buffers deleted here is still in use.
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      if (it->second.clip.expired()) {
        for (ALuint b : {it->second.mono, it->second.stereo})
          if (b) alDeleteBuffers(1, &b);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
    Buffers& entry = buffers_[clip.get()];
    entry.clip = clip;
    // A reference into the cache entry, so generating a buffer stores it and resetting it to 0
    // after a failure lets the next start try again.
    ALuint& buffer = stereo ? entry.stereo : entry.mono;
    if (buffer) return buffer;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return buffer = 0;
    const std::vector<float>& s = clip->samples();
    const int channels = stereo ? 2 : 1;
    if (float32_) {
      std::vector<float> data(s.size() * size_t(channels));
      // The integer division repeats each sample once per channel: for stereo, elements 0 and 1
      // take sample 0, and 2 and 3 take sample 1.
      for (size_t i = 0; i < data.size(); ++i) data[i] = s[i / size_t(channels)];
      alBufferData(buffer, stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32, data.data(),
                   ALsizei(data.size() * sizeof(float)), clip->sampleRate());
    } else {
      std::vector<int16_t> data(s.size() * size_t(channels));
      // Without float buffers the samples are clamped before scaling, so that loud ones do not
      // wrap around: 0.5 becomes 16384 and 1.7 becomes 32767.
      for (size_t i = 0; i < data.size(); ++i)
        data[i] = int16_t(std::lround(std::clamp(s[i / size_t(channels)], -1.0f, 1.0f) * 32767.0f));
      alBufferData(buffer, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data.data(),
                   ALsizei(data.size() * sizeof(int16_t)), clip->sampleRate());
    }
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return buffer = 0;
    }
    return buffer;
  }

  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  // Set only when opening with a capture; mixUntil() returns before using it otherwise.
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  bool directChannels_ = false;
  bool float32_ = false;
  std::unique_ptr<WavStream> capture_;
  std::vector<float> mix_;
  int64_t done_ = 0;
  std::vector<Voice> voices_;
  std::vector<ALuint> freeSources_;
  std::unordered_map<const AudioClip*, Buffers> buffers_;
};

}  // namespace

Result<std::unique_ptr<Backend>> makeOpenAlBackend(std::unique_ptr<WavStream> capture) {
  auto backend = std::make_unique<OpenAlBackend>();
  // On failure the half-opened backend is destroyed on return, which closes whatever it had
  // opened.
  if (auto opened = backend->open(std::move(capture)); !opened) return Error{opened.error()};
  return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace engine::audio::detail
