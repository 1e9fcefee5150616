#include "game/shell/game_sounds.h"

#include <cmath>
#include <utility>

#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"

namespace {

std::function<std::vector<engine::ClipRef>()>& bankMaker() {
  static std::function<std::vector<engine::ClipRef>()> make;
  return make;
}

// Pedal strokes alternate feet; the second foot ticks a little lower.
constexpr float kTickPitch[2] = {1.0f, 0.92f};
constexpr float kTickVolume = 0.55f;
constexpr float kHissVolume = 0.45f;

/// Lives only while sound is heard (made by the first call that would play).
class GameSounds final : public engine::Service {
 public:
  GameSounds() { engine::audio::setMasterVolume(game_sounds::muted() ? 0.0f : 1.0f); }

  /// The current runtime's sounds, or nullptr when nothing would be heard.
  static GameSounds* get() {
    if (!engine::audio::heard()) return nullptr;
    return &engine::Runtime::current().service<GameSounds>();
  }

  engine::ClipRef clip(Sfx sfx) {
    if (!built_) {
      built_ = true;
      if (bankMaker()) clips_ = bankMaker()();
    }
    const size_t i = size_t(sfx);
    return i < clips_.size() ? clips_[i] : nullptr;
  }

  void follow(engine::Transform* crank) {
    crank_ = crank;
    hasAngle_ = false;
  }

  // The hiss belongs to no object, so hearing the game adds nothing to its scenes.
  void setSpraying(bool on) {
    if (!on) {
      engine::audio::stopLoop(std::exchange(hiss_, 0));
    } else if (!engine::audio::loopPlaying(hiss_)) {
      hiss_ = engine::audio::startLoop(clip(Sfx::SprayHiss), kHissVolume);
    }
  }

  // The crank is read once the frame's steps have turned it: a tick for every half turn it
  // passed, locked to its angle.
  engine::ServiceOrder order() const override { return {engine::ServicePhase::FrameEnd, 0}; }
  void onFrameEnd() override {
    engine::Transform* crank = crank_.get();
    if (!crank) return;
    const float angle = crank->localEulerAngles().z;
    if (!hasAngle_) {
      hasAngle_ = true;
      lastAngle_ = angle;
      unwrapped_ = angle;
      return;
    }
    const double before = std::floor(unwrapped_ / 180);
    unwrapped_ += engine::deltaAngle(lastAngle_, angle);
    lastAngle_ = angle;
    const double after = std::floor(unwrapped_ / 180);
    if (after != before) {
      const int foot = int(std::fmod(std::fabs(after), 2.0));
      engine::audio::playOneShot(clip(Sfx::PedalTick), kTickVolume, kTickPitch[foot]);
    }
  }

  void onSceneUnloading() override { setSpraying(false); }

 private:
  std::vector<engine::ClipRef> clips_;
  bool built_ = false;
  engine::Ref<engine::Transform> crank_;
  bool hasAngle_ = false;
  float lastAngle_ = 0;
  double unwrapped_ = 0;
  uint32_t hiss_ = 0;
};

}  // namespace

namespace game_sounds {

void install(std::function<std::vector<engine::ClipRef>()> makeBank) {
  bankMaker() = std::move(makeBank);
  engine::ui::setClickObserver([] { play(Sfx::Click); });
}

void play(Sfx sfx, float volume, float pitch) {
  if (GameSounds* sounds = GameSounds::get()) engine::audio::playOneShot(sounds->clip(sfx), volume, pitch);
}

void playPlace(int place) {
  static constexpr Sfx kByPlace[4] = {Sfx::Place1, Sfx::Place2, Sfx::Place3, Sfx::Place4};
  if (place >= 1 && place <= 4) play(kByPlace[place - 1]);
}

void followCrank(engine::Transform* crank) {
  if (GameSounds* sounds = GameSounds::get()) sounds->follow(crank);
}

void setSpraying(bool on) {
  if (GameSounds* sounds = GameSounds::get()) sounds->setSpraying(on);
}

bool muted() { return engine::Prefs::getInt(kMutedKey, 0) != 0; }

void setMuted(bool value) {
  engine::Prefs::setInt(kMutedKey, value ? 1 : 0);
  engine::audio::setMasterVolume(value ? 0.0f : 1.0f);
}

}  // namespace game_sounds

// ---------------------------------------------------------------------------------------------

void SoundToggleCtr::onStart() { show(); }

void SoundToggleCtr::OnClick() {
  game_sounds::setMuted(!game_sounds::muted());
  show();
}

void SoundToggleCtr::show() {
  if (engine::ui::Label* l = label.get()) l->setText(game_sounds::muted() ? kOffText : kOnText);
}
