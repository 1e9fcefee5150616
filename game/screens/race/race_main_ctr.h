#pragma once
// The race director and the race's shared record: the lane layout, the finish line, the racers
// by lane and the player's place. It sits above every other race component: it hands them what
// they need (the field, the finish line) and they report back through callbacks, so none of
// them includes this header. `_self` is for tools and tests (empty when no race is loaded).
//
// Every frame, after all racers have moved, the director ranks the field (onLateUpdate).
//
// Timeline from the scene start: mask opens over 1 s, camera swings for 2 s, countdown "3" at
// 2 s, GO at about 5.25 s; the player's finish starts 3 real seconds of slow motion (time scale
// 0.2, physics step 0.004 s), then the curtain closes for 1 s and the results open.
#include <vector>

#include "engine/core/core.h"
#include "engine/render/particles.h"

class Racer;
class RacerCreator;
class MapCtr;
class PlayerCtr;
class RaceCamCtr;
class UI_CountDownCtr;
class UI_playerStateCtr;
class UI_RaceBarCtr;
class UI_GameEndCtr;
class RaceWatch;
class IconMaskCtr;

class RaceMainCtr : public engine::Component {
 public:
  /// The finish-line effect.
  engine::Ref<engine::ParticleSystem> endlineVFX;
  engine::Ref<RacerCreator> _racerCreator;
  engine::Ref<MapCtr> _mapCtr;
  engine::Ref<PlayerCtr> _playerCtr;
  engine::Ref<RaceCamCtr> _camCtr;
  engine::Ref<UI_CountDownCtr> countDownUI;
  engine::Ref<UI_playerStateCtr> playerStateUI;
  engine::Ref<UI_RaceBarCtr> raceBarUI;
  engine::Ref<UI_GameEndCtr> gameEndUI;
  engine::Ref<engine::GameObject> countDownUIpanel, playerStateUIpanel, raceBarUIpanel, gameEndUIpanel;
  /// Objects whose UI rectangles slide in at GO (HUD from (-300, 0), race bar from (0, 300)).
  engine::Ref<engine::GameObject> playerStateUIRectTrans, raceBarUIRectTrans;
  engine::Ref<IconMaskCtr> iconMask;
  /// The leader's picture and the skip button for a player left behind.
  engine::Ref<RaceWatch> watch;

  // The shared race record.
  /// Number of lanes (4).
  int tracks = 4;
  /// The player's lane, 0-based (2).
  int playerTrackID = 2;
  /// Distance between lanes in scene units (1).
  float trackGap = 1;
  /// Racers by lane; index = lane, the player at playerTrackID.
  std::vector<engine::Ref<Racer>> racerList;
  /// World x of the finish line (350); the start is x = 0.
  float trackLength = 350;
  static inline engine::Ref<RaceMainCtr> _self;
  /// The player's place at the finish, 1-based; 0 until then.
  int playerPlace = 0;

  void GameStart();
  /// The player crossed the line in `place`: slow motion, the finish effects and the record.
  void OnPlayerFinish(int place);
  void PlayerFinish();
  /// Each unfinished racer's place: 1 + the number of racers further along x (ties share).
  void RankRacers();
  void ShowEndUI();
  void SetWinScene();
  void InitRaceScene();
  void HideUI();
  void ShowUI();

  /// Slow-motion scale and its physics step after the player's finish.
  static constexpr float kSlowScale = 0.2f;
  static constexpr float kNormalFixedStep = 0.02f;
  /// Time scale while the player skips the rest of a race every rival has finished. The
  /// physics step stays 0.02 s (more steps a frame) and every component runs as ever, only
  /// with longer frames, so the player still finishes last with the last place's prize.
  static constexpr float kSkipScale = 4;

  /// Runs the rest of the player's race at kSkipScale; only once every rival has finished and
  /// before the player has. The finish's slow motion then takes over as usual.
  void FastForward();
  bool fastForwarding() const { return fastForward_; }

  /// Scaled seconds from GO to the player's finish (negative before).
  double raceSeconds() const { return finishTime_ >= 0 && goTime_ >= 0 ? finishTime_ - goTime_ : -1; }
  bool started() const { return goTime_ >= 0; }
  bool resultsShown() const { return resultsShown_; }

 protected:
  void onWake() override;
  void onStart() override;
  void onLateUpdate() override;
  void onDestroy() override;

 private:
  double goTime_ = -1, finishTime_ = -1;
  bool resultsShown_ = false;
  bool fastForward_ = false;
};

/// Base of scene-bound rocket effects; the scene may call these.
class Rocket : public engine::Component {
 public:
  virtual void ShowRocket() {}
  virtual void HideRocket() {}
};

class Rocket01 : public Rocket {
 public:
  void ShowRocket() override { engine::log::info("Show!"); }
  void HideRocket() override { engine::log::info("Hide!"); }
};
