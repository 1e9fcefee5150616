/*
 * Runs the race from scene setup to results. onStart builds the field and starts the camera move
 * and countdown; GameStart releases the racers; late updates keep the places current. The player's
 * finish starts a one-way chain, PlayerFinish, ShowEndUI, SetWinScene, linked by delayed calls.
 * `goTime_`, `finishTime_` and `resultsShown_` record how far the race has come, and they guard
 * against repeated starts and tell onDestroy whether the time scale needs restoring.
 */
#include "game/screens/race/race_main_ctr.h"

#include <vector>

#include "engine/core/report.h"
#include "game/models/racer.h"
#include "game/screens/race/ai_racer_ctr.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_cam_ctr.h"
#include "game/screens/race/race_results.h"
#include "game/screens/race/race_ui.h"
#include "game/screens/race/race_watch.h"
#include "game/screens/race/racer_creator.h"
#include "game/shell/game_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/player_hud.h"
#include "game/shell/recent_races.h"
#include "game/shell/widgets.h"

void RaceMainCtr::onWake() {
  _self = this;
  race_results::registerReport();
  // The callback holds a Ref, not a bare `this`, so that it can return an empty list once the
  // director is gone.
  race_results::watchLive([self = engine::Ref<RaceMainCtr>(this)] {
    return self ? race_results::lanesOf(self->racerList) : std::vector<race_results::Lane>{};
  });
}

void RaceMainCtr::onDestroy() {
  // Leaving mid-finish (or mid-skip) must not leave the next scene in slow or fast motion.
  if (((finishTime_ >= 0 && !resultsShown_) || (fastForward_ && finishTime_ < 0)) && engine::Time::timeScale() != 1) {
    engine::Time::setTimeScale(1);
    engine::Time::setFixedDeltaTime(kNormalFixedStep);
  }
}

void RaceMainCtr::onStart() {
  trackGap = 1;
  tracks = 4;
  playerTrackID = 2;
  // These values must be set before InitRaceScene, which builds the map, the lanes and the finish
  // line from them.
  trackLength = 350;
  InitRaceScene();
  HideUI();
  if (IconMaskCtr* mask = iconMask.get()) {
    mask->gameObject()->setActive(true);
    mask->MaskOut(1);
  }
  if (RaceCamCtr* cam = _camCtr.get()) cam->OpeningCamMove();
  // The 2 s delay equals the length of the opening camera move, so "3" appears as the camera
  // arrives.
  if (UI_CountDownCtr* countdown = countDownUI.get()) countdown->StartCountDown(2);
}

void RaceMainCtr::InitRaceScene() {
  if (MapCtr* map = _mapCtr.get()) map->CreateMap(trackLength);
  if (RacerCreator* creator = _racerCreator.get()) {
    creator->Init(tracks, playerTrackID, trackGap);
    // The ranking, the race bar, the watch view and the results all read this list, and its index
    // is the lane number compared with `playerTrackID`.
    racerList = creator->racers;
  }
  if (PlayerCtr* player = _playerCtr.get()) {
    player->finishX = trackLength;
    player->onFinish = [self = engine::Ref<RaceMainCtr>(this)](int place) {
      if (self) self->OnPlayerFinish(place);
    };
    player->Init();
  }
  if (RaceWatch* w = watch.get())
    w->onSkip = [self = engine::Ref<RaceMainCtr>(this)] {
      if (self) self->FastForward();
    };
}

// Ranking in late update uses positions from after the frame's regular updates.
void RaceMainCtr::onLateUpdate() { RankRacers(); }

// A place is one plus the number of racers strictly ahead, so ties share it: x values 10, 8, 8 and
// 5 give 1, 2, 2 and 4. Finished racers keep their place but still count as ahead of others.
void RaceMainCtr::RankRacers() {
  for (const engine::Ref<Racer>& ref : racerList) {
    Racer* r = ref.get();
    if (!r || r->ifFinished) continue;
    const float x = r->transform()->position().x;
    int place = 1;
    for (const engine::Ref<Racer>& other : racerList) {
      const Racer* o = other.get();
      if (o && o != r && o->transform()->position().x > x) ++place;
    }
    r->place = place;
  }
}

void RaceMainCtr::HideUI() {
  widgets::setAnchored(playerStateUIRectTrans.get(), {-300, 0});
  widgets::setAnchored(raceBarUIRectTrans.get(), {0, 300});
}

void RaceMainCtr::ShowUI() {
  widgets::slideTo(this, playerStateUIRectTrans.get(), {0, 0}, 0.6f, 0.5f);
  widgets::slideTo(this, raceBarUIRectTrans.get(), {0, 0}, 0.6f, 0.6f);
}

void RaceMainCtr::GameStart() {
  // Only the first call counts; a later one would reset the start time and the UI.
  if (goTime_ >= 0) return;
  goTime_ = engine::Time::time();
  if (UI_RaceBarCtr* bar = raceBarUI.get()) bar->Init(tracks, playerTrackID, racerList, trackLength);
  if (RaceWatch* w = watch.get()) w->Init(racerList, playerTrackID);
  ShowUI();
  if (PlayerCtr* player = _playerCtr.get()) player->ifGameStart = true;
  for (size_t i = 0; i < racerList.size(); ++i) {
    Racer* r = racerList[i].get();
    if (!r) continue;
    r->ifGameStar = true;
    // The player's lane is passed over so that no AI component there competes with PlayerCtr for
    // the force.
    if (int(i) != playerTrackID)
      if (AIRacerCtr* ai = r->component<AIRacerCtr>()) {
        ai->finishX = trackLength;
        ai->ifGameStart = true;
      }
  }
}

void RaceMainCtr::OnPlayerFinish(int place) {
  PlayerFinish();
  // Kept for SetWinScene, which runs later through delayed calls and takes no argument.
  playerPlace = place;
  race_results::recordFinish(racerList);
}

void RaceMainCtr::FastForward() {
  // A skip is refused after the finish, where it would override the slow motion and the scale
  // restored for the results.
  if (fastForward_ || finishTime_ >= 0 || !watch || !watch->canSkip()) return;
  fastForward_ = true;
  engine::Time::setTimeScale(kSkipScale);
}

void RaceMainCtr::PlayerFinish() {
  if (finishTime_ >= 0) return;
  finishTime_ = engine::Time::time();
  engine::Time::setTimeScale(kSlowScale);
  // The fixed step shrinks by the same factor as time, so physics still steps as often per real
  // second and slow motion stays smooth.
  engine::Time::setFixedDeltaTime(kSlowScale * kNormalFixedStep);
  if (engine::ParticleSystem* vfx = endlineVFX.get()) vfx->play();
  game_sounds::play(Sfx::Finish);
  invoke("ShowEndUI", 0.6f, [this] { ShowEndUI(); });
  for (const engine::Ref<Racer>& r : racerList)
    if (r) r->ifGameStar = false;
}

void RaceMainCtr::ShowEndUI() {
  // Normal time returns before the next delay is scheduled, and from here on the mask and the
  // results run at full speed.
  engine::Time::setTimeScale(1);
  engine::Time::setFixedDeltaTime(kNormalFixedStep);
  if (IconMaskCtr* mask = iconMask.get()) {
    mask->gameObject()->setActive(true);
    mask->MaskIn(0.5f);
  }
  for (auto* panel : {countDownUIpanel.get(), playerStateUIpanel.get(), raceBarUIpanel.get()})
    if (panel) panel->setActive(false);
  // The mask takes 0.5 s to close, so the stage is rearranged behind it after 1 s.
  invoke("SetWinScene", 1, [this] { SetWinScene(); });
}

void RaceMainCtr::SetWinScene() {
  if (engine::GameObject* panel = gameEndUIpanel.get()) panel->setActive(true);
  if (playerPlace == 1)
    if (GameCtr* game = GameCtr::_self.get()) game->levelUp();
  recent_races::record(playerPlace);
  int prize = 0;
  if (UI_GameEndCtr* end = gameEndUI.get()) {
    // Init comes before `reward` is read, so the prize recorded below is the one for this place.
    end->Init(playerPlace);
    prize = end->reward;
  }
  if (PlayerCtr* player = _playerCtr.get()) {
    // Only the player stays, stopped; the AI racers leave the stage.
    for (size_t i = 0; i < racerList.size(); ++i) {
      Racer* r = racerList[i].get();
      if (!r) continue;
      if (int(i) == playerTrackID)
        r->ifStop = true;
      else
        r->gameObject()->setActive(false);
    }
    // Called after the loop because WinPos expects the field to be stopped already.
    player->WinPos(playerPlace);
  }
  game_sounds::playPlace(playerPlace);
  if (IconMaskCtr* mask = iconMask.get()) mask->MaskOut(0.5f);
  // From here onDestroy no longer treats the finish as being in slow motion.
  resultsShown_ = true;
  race_results::record({playerPlace, prize, raceSeconds()});
}
