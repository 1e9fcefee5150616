// The audio system: a frame service that owns the backend and the voices, drives the mix by
// frames, follows the listener and the spatial sources, and holds every voice while the
// application is paused.
#include "engine/audio/audio.h"

#include <algorithm>

#include "engine/audio/backend.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"

namespace engine {

// Sources and module functions hold plain voice ids, and this class maps them to the backend. A
// play adds an entry to voices_ and hands the clip over. At each frame start the entries are
// pruned and refreshed from their sources, and only then does the mix advance. A pause reaches the
// backend as the source's own pause or'ed with the global hold, so neither overwrites the other.
class AudioSystem final : public Service {
 public:
  AudioSystem() : backend_(audio::detail::makeNullBackend(nullptr)), origin_(Time::unscaledTime()) {
    voices_.reserve(audio::kMaxVoices);
  }
  ~AudioSystem() override {
    if (auto done = finish(); !done) log::error("audio: {0}", done.error());
  }

  ServiceOrder order() const override { return {ServicePhase::FrameStart, 0}; }

  static AudioSystem& get() { return Runtime::current().service<AudioSystem>(); }
  /// The system if one was made; queries use it so they make none.
  static AudioSystem* find() { return Runtime::exists() ? Runtime::current().findService<AudioSystem>() : nullptr; }

  audio::detail::Backend& backend() { return *backend_; }

  /// Replaces the backend; voices of the old one end. Sample 0 of the new one is now (the time
  /// of this frame, or of the last one between frames).
  void setBackend(std::unique_ptr<audio::detail::Backend> backend) {
    if (auto done = backend_->finish(); !done) log::error("audio: {0}", done.error());
    voices_.clear();
    backend_ = std::move(backend);
    origin_ = Time::unscaledTime();
    listenerDirty_ = true;
  }

  Result<> finish() {
    if (!backend_) return {};
    backend_->mixUntil(Time::unscaledTime() - origin_);
    return backend_->finish();
  }

  // Returns 0 when there is no clip or the backend refuses the voice; nothing is listed then,
  // though the id is used up.
  uint32_t start(ClipRef clip, const audio::detail::VoiceState& state, AudioSource* owner) {
    if (!clip) return 0;
    const uint32_t id = ++lastId_;
    if (!backend_->start(id, std::move(clip), state)) return 0;
    // A voice started during a global hold has to wait like the others; holdAll releases it later.
    if (held()) backend_->setPaused(id, true);
    voices_.push_back({id, owner, owner != nullptr, false});
    return id;
  }
  void stop(uint32_t id) {
    if (!id) return;
    // A source keeps its id after its clip has run out, so this can pass an id whose voice has
    // already ended.
    backend_->stop(id);
    forget(id);
  }
  // Records the source's wish even while everything is held. Unpausing a source during a user
  // pause stores false but sends true; when the user pause ends, holdAll computes false || false
  // and the voice resumes.
  void setVoicePaused(uint32_t id, bool paused) {
    for (Voice& v : voices_)
      if (v.id == id) {
        v.paused = paused;
        backend_->setPaused(id, paused || held());
      }
  }
  bool alive(uint32_t id) const {
    if (!id) return false;
    // The list rules out ids from a replaced backend before the backend is asked. The backend has
    // the last word, because a voice that ended stays listed until a frame start prunes it.
    return std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; }) &&
           backend_->alive(id);
  }
  int voiceCount() const { return int(voices_.size()); }

  void setMasterVolume(float volume) {
    listener_.gain = std::clamp(volume, 0.0f, 1.0f);
    listenerDirty_ = true;
  }
  float masterVolume() const { return listener_.gain; }
  void setUserPaused(bool paused) {
    userPaused_ = paused;
    holdAll();
  }
  bool userPaused() const { return userPaused_; }

  // The order of enabling decides who hears: updateListener takes the first active entry, and a
  // listener that is disabled and enabled again goes to the back.
  void addListener(AudioListener* l) { listeners_.push_back(l); }
  void removeListener(AudioListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), Ref<AudioListener>(l)), listeners_.end());
  }

  static audio::detail::VoiceState stateOf(const AudioSource& s, float volumeScale = 1) {
    audio::detail::VoiceState v;
    // Each factor is clamped before multiplying, so a scale can only lower the volume: volume 0.5
    // with scale 3 gives 0.5 * 1 = 0.5.
    v.gain = std::clamp(s.volume, 0.0f, 1.0f) * std::clamp(volumeScale, 0.0f, 1.0f);
    v.pitch = s.pitch;
    v.loop = s.loop;
    v.spatial = s.spatial;
    v.position = s.transform()->position();
    v.minDistance = s.minDistance;
    v.maxDistance = s.maxDistance;
    return v;
  }

  // Before anything of this frame runs: the voices and the listener take the state the last
  // frame left, then the audio up to this frame's time is mixed, so what this frame starts
  // begins at this frame's time (see audio.h).
  void onFrameBegin() override {
    // With no voices and an unchanged listener there is nothing to refresh. A moving listener is
    // not followed meanwhile, but the first voice started makes the next frame start send its
    // place before mixing.
    if (!voices_.empty() || listenerDirty_) {
      updateListener();
      for (size_t i = 0; i < voices_.size();) {
        Voice& v = voices_[i];
        // Stopped ahead of the alive test, so the entry can be dropped in the same pass.
        if (v.owned && !v.owner) backend_->stop(v.id);  // its source went without a stop
        if (!backend_->alive(v.id)) {
          voices_.erase(voices_.begin() + ptrdiff_t(i));
          // No ++i here: the erase moved the next voice into slot i.
          continue;
        }
        // Unowned voices are skipped and keep the state they started with.
        if (AudioSource* s = v.owner.get()) backend_->update(v.id, stateOf(*s));
        ++i;
      }
    }
    // The backend counts seconds from its own sample 0. With origin_ 12.5 and a frame at 13.0 it
    // mixes up to 0.5 s, which is sample 24000 at 48 kHz.
    backend_->mixUntil(Time::unscaledTime() - origin_);
  }

  void onApplicationPause(bool paused) override {
    appPaused_ = paused;
    holdAll();
  }

 private:
  struct Voice {
    uint32_t id;
    Ref<AudioSource> owner;  // empty for one-shots
    // Tells a one-shot from a voice whose source is gone, since owner is empty in both cases.
    bool owned;
    bool paused;  // by its source
  };

  // The two flags are separate so that the application resuming does not undo a pause set through
  // setPaused.
  bool held() const { return appPaused_ || userPaused_; }
  void holdAll() {
    for (const Voice& v : voices_) backend_->setPaused(v.id, v.paused || held());
  }
  void forget(uint32_t id) {
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; }),
                  voices_.end());
  }

  void updateListener() {
    listenerDirty_ = false;
    Transform* t = nullptr;
    for (const Ref<AudioListener>& l : listeners_)
      if (l && l->isActiveAndEnabled()) {
        t = l->transform();
        break;
      }
    if (!t)
      if (Camera* cam = Camera::main()) t = cam->transform();
    listener_.position = t ? t->position() : Vec3(0);
    listener_.rotation = t ? t->rotation() : identityQuat();
    backend_->setListener(listener_);
  }

  std::unique_ptr<audio::detail::Backend> backend_;
  std::vector<Voice> voices_;
  std::vector<Ref<AudioListener>> listeners_;
  audio::detail::ListenerState listener_;
  double origin_ = 0;  // unscaled time of the backend's sample 0
  // Incremented before use, so the first id is 1 and 0 can mean no voice.
  uint32_t lastId_ = 0;
  bool appPaused_ = false, userPaused_ = false;
  // Starts true so that the first frame start sends the listener even when nothing plays.
  bool listenerDirty_ = true;
};

// ---- sources and listeners ------------------------------------------------------------------

void AudioSource::play() {
  AudioSystem& system = AudioSystem::get();
  system.stop(voice_.id);
  paused_ = false;
  // The old voice is already stopped, so playing without a clip leaves the source silent with id
  // 0.
  voice_.id = clip ? system.start(clip, AudioSystem::stateOf(*this), this) : 0;
}

void AudioSource::stop() {
  // Uses find so that stopping or disabling a source does not create the system.
  if (AudioSystem* system = AudioSystem::find()) system->stop(voice_.id);
  voice_.id = 0;
  paused_ = false;
}

void AudioSource::pause() {
  if (paused_ || !voice_.id) return;
  paused_ = true;
  if (AudioSystem* system = AudioSystem::find()) system->setVoicePaused(voice_.id, true);
}

void AudioSource::unPause() {
  if (!paused_) return;
  paused_ = false;
  if (AudioSystem* system = AudioSystem::find()) system->setVoicePaused(voice_.id, false);
}

bool AudioSource::isPlaying() const {
  AudioSystem* system = AudioSystem::find();
  // A global hold leaves paused_ alone, so it does not count as the source being paused.
  return !paused_ && system && system->alive(voice_.id);
}

double AudioSource::time() const {
  AudioSystem* system = AudioSystem::find();
  return system && system->alive(voice_.id) ? system->backend().position(voice_.id) : 0;
}

void AudioSource::playOneShot(ClipRef oneShot, float volumeScale) {
  audio::detail::VoiceState state = AudioSystem::stateOf(*this, volumeScale);
  state.loop = false;
  // Started without an owner: later changes to the source do not reach this voice, and neither
  // does the source's stop.
  AudioSystem::get().start(std::move(oneShot), state, nullptr);
}

void AudioSource::onEnable() {
  if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioListener::onEnable() { AudioSystem::get().addListener(this); }
void AudioListener::onDisable() {
  if (AudioSystem* system = AudioSystem::find()) system->removeListener(this);
}

// ---- module functions -----------------------------------------------------------------------

namespace audio {

void useNullBackend() { AudioSystem::get().setBackend(detail::makeNullBackend(nullptr)); }

Result<> useOpenAlDevice() {
  // Made before the switch, so on failure the current backend stays in place.
  auto backend = detail::makeOpenAlBackend(nullptr);
  if (!backend) return Error{backend.error()};
  AudioSystem::get().setBackend(std::move(*backend));
  return {};
}

Result<> captureTo(const std::string& wavPath, Mixer mixer) {
  AudioSystem& system = AudioSystem::get();
  auto stream = std::make_unique<detail::WavStream>();
  // The file is opened first; if that or the mixer fails, the running backend is left untouched.
  if (auto opened = stream->open(wavPath, kSampleRate, 2); !opened) return opened;
  if (mixer == Mixer::Null) {
    system.setBackend(detail::makeNullBackend(std::move(stream)));
    return {};
  }
  auto backend = detail::makeOpenAlBackend(std::move(stream));
  if (!backend) return Error{backend.error()};
  system.setBackend(std::move(*backend));
  return {};
}

Result<> finishCapture() {
  AudioSystem* system = AudioSystem::find();
  if (!system) return {};
  // Keeps the first result for the caller. setBackend then calls finish on the same backend again,
  // so a backend must accept a second finish.
  Result<> done = system->finish();
  system->setBackend(detail::makeNullBackend(nullptr));
  return done;
}

const char* backendName() {
  AudioSystem* system = AudioSystem::find();
  return system ? system->backend().name() : "null";
}

bool heard() {
  AudioSystem* system = AudioSystem::find();
  return system && system->backend().heard();
}

void playOneShot(ClipRef clip, float volume, float pitch) {
  detail::VoiceState state;
  state.gain = std::clamp(volume, 0.0f, 1.0f);
  state.pitch = pitch;
  AudioSystem::get().start(std::move(clip), state, nullptr);
}

void playClipAtPoint(ClipRef clip, Vec3 position, float volume, float pitch) {
  detail::VoiceState state;
  state.gain = std::clamp(volume, 0.0f, 1.0f);
  state.pitch = pitch;
  state.spatial = true;
  state.position = position;
  AudioSystem::get().start(std::move(clip), state, nullptr);
}

uint32_t startLoop(ClipRef clip, float volume, float pitch) {
  detail::VoiceState state;
  state.gain = std::clamp(volume, 0.0f, 1.0f);
  state.pitch = pitch;
  state.loop = true;
  // With no owner to refresh it, the loop keeps this volume and pitch until it is stopped by id.
  return AudioSystem::get().start(std::move(clip), state, nullptr);
}

void stopLoop(uint32_t id) {
  if (AudioSystem* system = AudioSystem::find()) system->stop(id);
}

bool loopPlaying(uint32_t id) {
  AudioSystem* system = AudioSystem::find();
  return system && system->alive(id);
}

void setMasterVolume(float volume) { AudioSystem::get().setMasterVolume(volume); }
float masterVolume() {
  AudioSystem* system = AudioSystem::find();
  return system ? system->masterVolume() : 1;
}
void setPaused(bool paused) { AudioSystem::get().setUserPaused(paused); }
bool paused() {
  AudioSystem* system = AudioSystem::find();
  return system && system->userPaused();
}
int voiceCount() {
  AudioSystem* system = AudioSystem::find();
  return system ? system->voiceCount() : 0;
}

}  // namespace audio
}  // namespace engine
