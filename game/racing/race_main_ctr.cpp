/*
 * Runs a race from scene start to results as a chain of steps. onStart fixes the lane layout, has
 * the track and racers built and starts the countdown; GameStart releases the racers and shows the
 * gauges. PlayerFinish slows time, and delayed calls then lead through ShowEndUI to SetWinScene.
 * goTime_ and finishTime_ stay negative until their moment, so they also serve as guards that let
 * GameStart and PlayerFinish take effect once per director.
 */
#include "game/racing/race_main_ctr.h"

#include <vector>

#include "engine/core/report.h"
#include "game/racing/ai_racer_ctr.h"
#include "game/racing/player_ctr.h"
#include "game/racing/race_cam_ctr.h"
#include "game/racing/race_results.h"
#include "game/racing/race_ui.h"
#include "game/racing/racer.h"
#include "game/racing/racer_creator.h"
#include "game/racing/widgets.h"
#include "game/shell/game_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/icon_mask_ctr.h"

void RaceMainCtr::onWake() {
  _self = this;
  race_results::registerReport();
}

void RaceMainCtr::onDestroy() {
  // Leaving mid-finish must not leave the next scene in slow motion.
  if (finishTime_ >= 0 && !resultsShown_ && engine::Time::timeScale() != 1) {
    engine::Time::setTimeScale(1);
    engine::Time::setFixedDeltaTime(kNormalFixedStep);
  }
}

void RaceMainCtr::onStart() {
  trackGap = 1;
  tracks = 4;
  playerTrackID = 2;
  trackLength = 350;
  // Reads the four layout values, so they must be assigned first; whatever the scene stored in
  // them is replaced.
  InitRaceScene();
  HideUI();
  if (IconMaskCtr* mask = iconMask.get()) {
    mask->gameObject()->setActive(true);
    mask->MaskOut(1);
  }
  if (RaceCamCtr* cam = _camCtr.get()) cam->OpeningCamMove();
  if (UI_CountDownCtr* countdown = countDownUI.get()) countdown->StartCountDown(2);
}

void RaceMainCtr::InitRaceScene() {
  if (MapCtr* map = _mapCtr.get()) map->CreateMap(trackLength);
  if (RacerCreator* creator = _racerCreator.get()) creator->Init(this, tracks, playerTrackID, trackGap);
  if (PlayerCtr* player = _playerCtr.get()) player->Init();
}

void RaceMainCtr::HideUI() {
  race_widgets::setAnchored(playerStateUIRectTrans.get(), {-300, 0});
  race_widgets::setAnchored(raceBarUIRectTrans.get(), {0, 300});
}

void RaceMainCtr::ShowUI() {
  race_widgets::slideTo(this, playerStateUIRectTrans.get(), {0, 0}, 0.6f, 0.5f);
  race_widgets::slideTo(this, raceBarUIRectTrans.get(), {0, 0}, 0.6f, 0.6f);
}

void RaceMainCtr::GameStart() {
  if (goTime_ >= 0) return;
  goTime_ = engine::Time::time();
  if (UI_RaceBarCtr* bar = raceBarUI.get()) bar->Init(tracks, playerTrackID, this);
  ShowUI();
  if (PlayerCtr* player = _playerCtr.get()) player->ifGameStart = true;
  for (size_t i = 0; i < racerList.size(); ++i) {
    Racer* r = racerList[i].get();
    if (!r) continue;
    r->ifGameStar = true;
    // The player's lane is skipped because PlayerCtr was released above.
    if (int(i) != playerTrackID)
      if (AIRacerCtr* ai = r->component<AIRacerCtr>()) ai->ifGameStart = true;
  }
}

void RaceMainCtr::PlayerFinish() {
  if (finishTime_ >= 0) return;
  finishTime_ = engine::Time::time();
  engine::Time::setTimeScale(kSlowScale);
  // The physics step shrinks with the time scale, so physics still steps every 0.004 / 0.2 = 0.02
  // real seconds and slow motion stays smooth.
  engine::Time::setFixedDeltaTime(kSlowScale * kNormalFixedStep);
  if (engine::ParticleSystem* vfx = endlineVFX.get()) vfx->play();
  game_sounds::play(Sfx::Finish);
  invoke("ShowEndUI", 0.6f, [this] { ShowEndUI(); });
  // Without the flag the minimum speed no longer applies, so drag can slow the racers below 1.6.
  for (const engine::Ref<Racer>& r : racerList)
    if (r) r->ifGameStar = false;
}

void RaceMainCtr::ShowEndUI() {
  // Normal time must be back before the delay below is queued, or its one second would stretch to
  // five.
  engine::Time::setTimeScale(1);
  engine::Time::setFixedDeltaTime(kNormalFixedStep);
  if (IconMaskCtr* mask = iconMask.get()) {
    mask->gameObject()->setActive(true);
    mask->MaskIn(0.5f);
  }
  for (auto* panel : {countDownUIpanel.get(), playerStateUIpanel.get(), raceBarUIpanel.get()})
    if (panel) panel->setActive(false);
  invoke("SetWinScene", 1, [this] { SetWinScene(); });
}

void RaceMainCtr::SetWinScene() {
  if (engine::GameObject* panel = gameEndUIpanel.get()) panel->setActive(true);
  if (playerPlace == 1)
    if (GameCtr* game = GameCtr::_self.get()) game->levelUp();
  int prize = 0;
  if (UI_GameEndCtr* end = gameEndUI.get()) {
    end->Init(playerPlace);
    // Init works out the reward, so it is read afterwards; without a results panel the recorded
    // prize stays 0.
    prize = end->reward;
  }
  if (PlayerCtr* player = _playerCtr.get()) player->WinPos();
  game_sounds::playPlace(playerPlace);
  if (IconMaskCtr* mask = iconMask.get()) mask->MaskOut(0.5f);
  // Tells onDestroy that no slow motion is left to undo, since ShowEndUI has already restored the
  // time scale.
  resultsShown_ = true;
  race_results::record({playerPlace, prize, raceSeconds()});
}
