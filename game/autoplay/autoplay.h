#pragma once
// The game playing itself, as a person would: taps through the engine's input queue at a human
// rhythm and presses on-screen buttons the way the event system does (only interactable ones).
//
// One loop: room (pedal, buy an upgrade when affordable, wait for the race button) -> race (pedal
// in bursts with rests, take the prize), again until the level opens the second bike -> room ->
// garage (browse both ways, buy the next bike when level and money allow, select it, paint
// strokes in two colours, save) -> room -> race (the painting shows on the player's bike) ->
// room. Then it asks the runtime to quit unless told to keep looping.
//
// Every step has a way out, so a run always ends: a painting that cannot be saved is cancelled,
// a ridden bike that is not owned gives way to an owned one, a button that cannot be pressed
// leads back, and a scene that takes far longer than play needs is left (room 120 s, race 300 s,
// garage 90 s; a whole loop 1,800 s). Each thing given up is logged as a warning and listed in
// the run report under "autoplay_gave_up" (a key present only when something was).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"

class RoomMainCtr;
class RoomPlayerCtr;
class PlayerCtr;
class UI_GameEndCtr;
class BikeListCtr;
class PaintCtr;
class ColorPanelCtr;

class AutoPlayer : public engine::Component {
 public:
  /// Keep playing loops instead of quitting after the first (the run has its own limit).
  bool keepLooping = false;
  /// Taps per second while pedalling.
  float tapsPerSecond = 6;
  /// The pacing: stop tapping when the stamina falls to this share of its maximum, start again
  /// once it is back above `rideAbove`. At fresh levels this wins where steady tapping fades.
  float restBelow = 0.1f, rideAbove = 0.8f;
  /// Races are run until this level (which opens the second bike) before the garage, at most
  /// `maxWarmupRaces` of them.
  int goalLevel = 3;
  int maxWarmupRaces = 5;

  int loopsDone() const { return loops_; }
  /// What the player could not do, in order.
  const std::vector<std::string>& gaveUp() const { return gaveUp_; }
  /// What the player is doing now, for logs and tests.
  const char* step() const;

 protected:
  void onWake() override;
  void onUpdate() override;

 private:
  enum class Step { Boot, RoomFirst, RaceFirst, RoomSecond, Garage, RoomThird, RaceSecond, Done };
  void pedal(float staminaRatio);
  void inRoom();
  void inRace();
  void inGarage();
  void enter(Step s);
  void giveUp(std::string what);
  // Leaves a scene that has taken far longer than play needs; true when it did.
  bool watchdog(int scene);
  // Finds the scene's controllers once when a scene opens; a controller made later (the race's
  // player) is looked for again at most twice a second, never every frame.
  void findControllers();
  template <class T>
  T* cached(engine::Ref<T>& ref);

  Step step_ = Step::Boot;
  int scene_ = -1;
  float sceneTime_ = 0;  // seconds since the current scene opened
  float nextTap_ = 0;
  float actionAt_ = 0;  // when the next scripted garage action is due
  int garageAction_ = 0;
  int upgradesBought_ = 0;
  int loops_ = 0;
  bool dragging_ = false;
  engine::Vec2 dragFrom_{0}, dragTo_{0};
  int dragFrame_ = 0;
  bool resting_ = false;
  int warmupRaces_ = 0;  // pedalling paused until the stamina has come back
  engine::Ref<RoomMainCtr> room_;
  engine::Ref<RoomPlayerCtr> roomPlayer_;
  engine::Ref<PlayerCtr> racePlayer_;
  engine::Ref<UI_GameEndCtr> raceEnd_;
  engine::Ref<BikeListCtr> list_;
  engine::Ref<PaintCtr> painter_;
  engine::Ref<ColorPanelCtr> colors_;
  float nextLookup_ = 0;  // scene time of the next retry for a controller still missing
  int arrowPresses_ = 0;
  int retarget_ = -1;  // an owned bike to paint instead of an unowned ridden one
  bool leftScene_ = false;
  float loopTime_ = 0;  // unscaled seconds since the loop began
  std::vector<std::string> gaveUp_;
  std::weak_ptr<std::vector<std::string>> notes_;  // the report's copy
};

/// Adds the autoplay controller on an object that survives scene loads.
AutoPlayer* startAutoplay(bool keepLooping);
