#pragma once
// The game's sound effects, on the engine's audio. Sound only listens: the scenes say what
// happened and it follows the player's crank; it never changes the game (no game state, no
// draws from the game's random numbers). The clips come from the sound bank the content
// installs and are made the first time sound is heard: a silent run (headless without
// --audio-out) makes none, plays none and pays one lookup per call.
#include <functional>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/ui/fwd.h"

enum class Sfx {
  PedalTick,
  Coin,
  Upgrade,
  CountBeep,
  CountGo,
  Finish,
  Place1,
  Place2,
  Place3,
  Place4,
  Click,
  SaveChime,
  SprayHiss,
  Count
};

namespace game_sounds {

/// Preference key of the mute switch (0 or 1); none of the game's own keys.
inline constexpr const char* kMutedKey = "audioMuted";

/// Sets the maker of the clips, one per Sfx in order, and plays a click for every UI click.
void install(std::function<std::vector<engine::ClipRef>()> makeBank);
void play(Sfx sfx, float volume = 1, float pitch = 1);
/// The results sound of a place (1st .. 4th).
void playPlace(int place);
/// Ticks at every half turn of this crank (each pedal stroke) until another crank is followed
/// or this one is gone.
void followCrank(engine::Transform* crank);
/// The spray's hiss loops while on; a scene load stops it.
void setSpraying(bool on);
bool muted();
/// Mutes or unmutes everything and keeps the choice in the preference store.
void setMuted(bool muted);

}  // namespace game_sounds

/// A small button that mutes and unmutes the game; its label shows the state.
class SoundToggleCtr : public engine::Component {
 public:
  engine::Ref<engine::ui::Label> label;
  static constexpr const char* kOnText = "\u266A ON";
  static constexpr const char* kOffText = "\u266A OFF";

  void OnClick();

 protected:
  void onStart() override;

 private:
  void show();
};
