/*
 * Plays the game by itself, deciding afresh on each update. onUpdate watches the active scene
 * index: a change resets the per-scene timers, looks up that scene's controllers and moves step_
 * on. Then the time limits are checked, and the room, race or garage routine (scenes 1, 2 and 3)
 * runs. Those routines queue taps and drags or invoke buttons, but a press does not advance step_;
 * the scene it opens does, which is why the component has to survive loads. nextTap_, actionAt_
 * and nextLookup_ are points on sceneTime_, which restarts from zero with the scene.
 */
#include "game/autoplay/autoplay.h"

#include <algorithm>
#include <memory>

#include "engine/core/report.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/models/racer.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_main_ctr.h"
#include "game/screens/race/race_ui.h"
#include "game/screens/room/room_main_ctr.h"
#include "game/shell/game_ctr.h"
#include "game/shell/player_hud.h"

using engine::Vec2;
using InputKind = engine::input::Event::Kind;

namespace {

// Presses a button as the event system would: only when it can be interacted with.
bool press(engine::ui::Button* b) {
  // Accepts null so that callers can pass a lookup result straight in; false tells them to try
  // another way.
  if (!b || !b->isInteractable()) return false;
  b->onClick.invoke();
  return true;
}

bool press(const char* name) {
  engine::GameObject* o = engine::GameObject::find(name);
  return o && press(o->component<engine::ui::Button>());
}

Vec2 screenSize() {
  return {static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())};
}

}  // namespace

// keepLooping is set after the component is added, which is early enough because onUpdate reads it
// and onWake does not.
AutoPlayer* startAutoplay(bool keepLooping) {
  engine::GameObject* o = engine::GameObject::create("AutoPlayer");
  o->markSurvivesLoads();
  auto* player = o->add<AutoPlayer>();
  player->keepLooping = keepLooping;
  return player;
}

const char* AutoPlayer::step() const {
  switch (step_) {
    case Step::Boot:
      return "boot";
    case Step::RoomFirst:
      return "room";
    case Step::RaceFirst:
      return "race";
    case Step::RoomSecond:
      return "room, to the garage";
    case Step::Garage:
      return "garage";
    case Step::RoomThird:
      return "room, to the race";
    case Step::RaceSecond:
      return "race with the painted bike";
    case Step::Done:
      return "done";
  }
  return "";
}

// Repeats the mark made in startAutoplay, so a component added in another way also lives on into
// the next scene.
void AutoPlayer::onWake() { gameObject()->markSurvivesLoads(); }

void AutoPlayer::enter(Step s) {
  step_ = s;
  engine::log::info("autoplay: {}", step());
}

// gaveUp_ is empty only on the first call, so the report entry is registered once. The callback
// owns the shared list and the member keeps a weak pointer, so the report can still read the notes
// after this component is gone.
void AutoPlayer::giveUp(std::string what) {
  engine::log::warning("autoplay: could not {}", what);
  if (gaveUp_.empty()) {
    // The key exists only in a run that gave something up, so a normal report keeps its bytes.
    auto notes = std::make_shared<std::vector<std::string>>();
    notes_ = notes;
    engine::report::provide("autoplay_gave_up", [notes] { return nlohmann::json(*notes); });
  }
  gaveUp_.push_back(what);
  if (auto notes = notes_.lock()) notes->push_back(std::move(what));
}

// Forces a scene change once its limit has passed. leftScene_ is set before the request and
// cleared when a new scene index is seen, so the exit is asked for once although sceneTime_ stays
// over the limit. Later frames return false and the scene's routine goes on running.
bool AutoPlayer::watchdog(int scene) {
  GameCtr* game = GameCtr::_self.get();
  if (!game || leftScene_) return false;
  constexpr float kRoomLimit = 120, kRaceLimit = 300, kGarageLimit = 90;
  if (scene == 1 && sceneTime_ > kRoomLimit) {
    leftScene_ = true;
    // The way out must match the step: RoomSecond expects the garage next, while the other room
    // steps expect a race.
    if (step_ == Step::RoomSecond) {
      giveUp("press the garage button; went to the garage");
      game->GoBikeScene();
    } else {
      giveUp("start the race from the room; went to the race");
      game->GoRaceScene();
    }
    return true;
  }
  if (scene == 2 && sceneTime_ > kRaceLimit) {
    leftScene_ = true;
    giveUp("finish the race; went back to the room");
    game->GoRoomScene();
    return true;
  }
  if (scene == 3 && sceneTime_ > kGarageLimit) {
    leftScene_ = true;
    giveUp(fmt::format("finish in the garage (action {}); went back to the room", garageAction_));
    game->GoRoomScene();
    return true;
  }
  return false;
}

// Between the two thresholds resting_ keeps its last value. With 0.1 and 0.8, a ratio of 0.5 still
// taps on the way down from full but still rests on the way up from empty.
void AutoPlayer::pedal(float staminaRatio) {
  // Bursts with rests, as a player who has learnt the pacing rides: tap hard while there is
  // stamina, stop when it runs low and wait until most of it has come back.
  if (staminaRatio <= restBelow)
    resting_ = true;
  else if (staminaRatio >= rideAbove)
    resting_ = false;
  if (resting_ || sceneTime_ < nextTap_) return;
  // The floor of 0.5 keeps a zero or negative rate from breaking the division, so taps are due at
  // most 2 s apart; the default 6 gives about 0.17 s.
  nextTap_ = sceneTime_ + 1.0f / std::max(tapsPerSecond, 0.5f);
  Vec2 s = screenSize();
  engine::input::queue({InputKind::Tap, 0, {s.x * 0.5f, s.y * 0.55f}});
}

// Empties all the references first, so none from the scene just left is used in the new one. What
// is not found here stays empty for cached() to retry.
void AutoPlayer::findControllers() {
  room_ = {};
  roomPlayer_ = {};
  racePlayer_ = {};
  raceEnd_ = {};
  list_ = {};
  painter_ = {};
  colors_ = {};
  if (scene_ == 1) {
    room_ = engine::findFirstOf<RoomMainCtr>();
    roomPlayer_ = engine::findFirstOf<RoomPlayerCtr>();
  } else if (scene_ == 2) {
    racePlayer_ = engine::findFirstOf<PlayerCtr>();
    raceEnd_ = engine::findFirstOf<UI_GameEndCtr>();
  } else if (scene_ == 3) {
    list_ = engine::findFirstOf<BikeListCtr>();
    painter_ = engine::findFirstOf<PaintCtr>();
    colors_ = engine::findFirstOf<ColorPanelCtr>();
  }
}

// Returns the kept controller, or null while it is missing, so callers must check. All references
// share one retry time: a search for one also holds back the others for half a second.
template <class T>
T* AutoPlayer::cached(engine::Ref<T>& ref) {
  if (!ref && sceneTime_ >= nextLookup_) {
    nextLookup_ = sceneTime_ + 0.5f;
    ref = engine::findFirstOf<T>();
  }
  return ref.get();
}

void AutoPlayer::onUpdate() {
  int scene = engine::Runtime::current().activeSceneIndex();
  // scene_ starts at -1, so the first update already counts as a change when a scene is active.
  if (scene != scene_) {
    scene_ = scene;
    sceneTime_ = 0;
    // These times belong to the old scene's clock. Left at, say, 200 after a long race, nextTap_
    // would silence the pedalling for 200 s in the room.
    nextTap_ = 0.5f;
    actionAt_ = 0;
    garageAction_ = 0;
    dragging_ = false;
    nextLookup_ = 0.5f;
    arrowPresses_ = 0;
    leftScene_ = false;
    findControllers();
    if (scene == 1) {
      if (step_ == Step::Boot)
        enter(Step::RoomFirst);
      else if (step_ == Step::RaceFirst) {
        // Race on until the level opens the next bike, then shop for it.
        const GameCtr* game = GameCtr::_self.get();
        // The count goes up only while the level is short of the goal. With a maximum of 5, the
        // first four races give 1 to 4 and lead to another; the fifth gives 5, which ends the
        // warm-up and records the note below.
        const bool moreWins = game && game->nowLv < goalLevel && ++warmupRaces_ < maxWarmupRaces;
        if (game && game->nowLv < goalLevel && !moreWins)
          giveUp(fmt::format("reach level {} in {} races", goalLevel, maxWarmupRaces));
        enter(moreWins ? Step::RoomFirst : Step::RoomSecond);
      } else if (step_ == Step::Garage)
        enter(Step::RoomThird);
      else if (step_ == Step::RaceSecond) {
        ++loops_;
        enter(Step::Done);
      }
    } else if (scene == 2) {
      // Only a race entered from RoomThird is the one with the painted bike; from any other step
      // it counts as a warm-up.
      enter(step_ == Step::RoomThird ? Step::RaceSecond : Step::RaceFirst);
    } else if (scene == 3) {
      enter(Step::Garage);
    }
  }
  // Unscaled time keeps the limits running even if the game slows or stops its own clock.
  sceneTime_ += engine::Time::unscaledDeltaTime();
  loopTime_ += engine::Time::unscaledDeltaTime();
  constexpr float kLoopLimit = 1800;
  if (step_ != Step::Done && !keepLooping && loopTime_ > kLoopLimit) {
    // The note reads step() before step_ becomes Done, so it names the place where the loop got
    // stuck.
    giveUp(fmt::format("finish the loop (at: {}); quitting", step()));
    engine::Runtime::current().requestQuit();
    step_ = Step::Done;
    return;
  }
  if (step_ != Step::Done && watchdog(scene)) return;
  if (step_ == Step::Done) {
    // A further loop starts at RoomSecond, since Done is entered in the room and the warm-up races
    // are not repeated.
    if (keepLooping) {
      loopTime_ = 0;
      enter(Step::RoomSecond);
    } else if (sceneTime_ > 1.0f) {
      engine::log::info("autoplay: one loop played, quitting");
      engine::Runtime::current().requestQuit();
    }
    return;
  }
  if (scene == 1)
    inRoom();
  else if (scene == 2)
    inRace();
  else if (scene == 3)
    inGarage();
}

void AutoPlayer::inRoom() {
  RoomMainCtr* room = cached(room_);
  RoomPlayerCtr* player = cached(roomPlayer_);
  GameCtr* game = GameCtr::_self.get();
  if (!room || !game || !room->RoomUI || !room->RoomUI->activeInHierarchy()) return;
  // Without a racer or a maximum to divide by, the stamina counts as full and pedalling goes on.
  float ratio = 1;
  if (player && player->playerRacer && player->playerRacer->_maxStamina > 0)
    ratio = player->playerRacer->_stamina / player->playerRacer->_maxStamina;
  pedal(ratio);
  // An upgrade now and then when the money is there, as a player watching the prices would.
  if (sceneTime_ > 4 && upgradesBought_ < 2 * (loops_ + 1)) {
    // Buys at most one upgrade per frame, from the first of these buttons that accepts a press.
    // The allowance grows with the loops: two in the first, four in total by the second.
    for (auto* btn : {room->staBtn.get(), room->incomeBtn.get(), room->speedBtn.get()})
      if (press(btn)) {
        ++upgradesBought_;
        break;
      }
  }
  bool raceReady = room->raceUIPanel && room->raceUIPanel->gameObject()->activeInHierarchy();
  if (step_ == Step::RoomFirst || step_ == Step::RoomThird) {
    // Tried again on each frame until the scene changes; if it never works, watchdog() leaves the
    // room.
    if (raceReady && sceneTime_ > 8) press("raceBtn");
  } else if (step_ == Step::RoomSecond && sceneTime_ > 6) {
    press("bikeBtn");
  }
}

void AutoPlayer::inRace() {
  RaceMainCtr* race = RaceMainCtr::_self.get();
  if (!race) return;
  if (race->resultsShown()) {
    // Zero means that no time has been set yet, which holds because a new scene resets actionAt_.
    // Results first seen at 40 s are acted on from 42 s.
    if (actionAt_ == 0) actionAt_ = sceneTime_ + 2.0f;  // a look at the result first
    // When the button cannot be pressed its handler is called directly, but not once paid() is
    // true, so the prize is not asked for again.
    if (sceneTime_ >= actionAt_ && !press("endBtn"))
      if (UI_GameEndCtr* end = cached(raceEnd_))
        if (!end->paid()) end->OnEndBtn();
    return;
  }
  float ratio = 1;
  if (PlayerCtr* p = cached(racePlayer_))
    if (p->_racer && p->_racer->_maxStamina > 0) ratio = p->_racer->_stamina / p->_racer->_maxStamina;
  pedal(ratio);
}

// Runs a numbered script. A case that breaks moves on to the next number, while one that returns
// stays on the number it has set or kept. actionAt_ spaces the actions, and a running drag holds
// the script until the pointer is released.
void AutoPlayer::inGarage() {
  BikeListCtr* list = cached(list_);
  PaintCtr* painter = cached(painter_);
  GameCtr* game = GameCtr::_self.get();
  if (!list || !painter || !game || !list->ifInit) return;
  Vec2 s = screenSize();
  if (dragging_) {
    // A drag is counted in frames: 24 moves, 12 frames of holding still, then the release on frame
    // 36. The clamp keeps the release point at dragTo_.
    ++dragFrame_;
    constexpr int kFrames = 24;
    Vec2 p = dragFrom_ + (dragTo_ - dragFrom_) * std::min(1.0f, static_cast<float>(dragFrame_) / kFrames);
    if (dragFrame_ <= kFrames) engine::input::queue({InputKind::PointerMove, 0, p});
    if (dragFrame_ == kFrames + 12) {
      engine::input::queue({InputKind::PointerUp, 0, p});
      dragging_ = false;
    }
    return;
  }
  if (sceneTime_ < actionAt_) return;
  auto drag = [&](Vec2 from, Vec2 to) {
    engine::input::queue({InputKind::PointerDown, 0, from});
    dragFrom_ = from;
    dragTo_ = to;
    dragFrame_ = 0;
    dragging_ = true;
  };
  // The spray lands a sixth of the screen width above the finger: aim below the bike's middle.
  auto strokeOverBike = [&](float dir) {
    engine::Camera* cam = engine::Camera::main();
    // With no camera or no valid bike the stroke is left out, and the script still moves on.
    if (!cam || list->nowBike < 0 || list->nowBike >= static_cast<int>(list->bikeCList.size())) return;
    engine::Transform* holder = list->bikeCList[static_cast<size_t>(list->nowBike)]->transform();
    // Across the frame's middle, halfway between the saddle and the crank.
    engine::Transform* seat = holder->findDeep("assPos");
    engine::Transform* crank = holder->findDeep("frontWheelAxit");
    engine::Vec3 aim = seat && crank ? (seat->position() + crank->position()) * 0.5f : holder->position();
    engine::Vec3 p = cam->worldToScreenPoint(aim);
    Vec2 at{p.x, p.y - static_cast<float>(engine::Screen::width() / 6)};
    // The stroke covers 30% of the screen width around the aim point; dir -1 runs it the other
    // way.
    drag(at - Vec2(dir * s.x * 0.15f, 0), at + Vec2(dir * s.x * 0.15f, s.y * 0.03f));
  };
  auto chooseColour = [&](size_t index) {
    if (ColorPanelCtr* panel = cached(colors_))
      if (index < panel->colorBtnGroup.size()) press(panel->colorBtnGroup[index].get());
  };
  int target = std::clamp(game->playerBikeID, 0, static_cast<int>(list->bikeCList.size()) - 1);
  // State 1 is treated as for sale and 0 as owned. The first affordable bike for sale replaces the
  // ridden one as target.
  for (size_t i = 0; i < list->bikeState.size(); ++i)
    if (list->bikeState[i] == 1 && game->bikeInfo && game->money >= game->bikeInfo->bikes[i].cost) {
      target = static_cast<int>(i);
      break;
    }
  if (retarget_ >= 0) target = retarget_;
  // Failures jump here. Afterwards the number is 11, which falls to the default case and waits for
  // the scene to change.
  constexpr int kLeave = 10;
  const bool shownOwned = list->nowBike >= 0 && static_cast<size_t>(list->nowBike) < list->bikeState.size() &&
                          list->bikeState[static_cast<size_t>(list->nowBike)] == 0;
  switch (garageAction_) {
    case 0:
      actionAt_ = 1.5f;
      break;  // a look around
    case 1:
      drag({s.x * 0.7f, s.y * 0.45f}, {s.x * 0.7f - 2 * s.x / 15, s.y * 0.45f});
      break;  // two bikes on
    case 2:
      drag({s.x * 0.3f, s.y * 0.45f}, {s.x * 0.3f + 2 * s.x / 15, s.y * 0.45f});
      break;  // and back
    case 3:
      // Walk the row to the bike to ride (the next one for sale, else the ridden one).
      if (list->nowBike != target) {
        // Attempts are counted whether or not the arrow took the press, so a dead arrow ends the
        // walk too. A row of 7 bikes allows 14.
        if (++arrowPresses_ > 2 * static_cast<int>(list->bikeCList.size())) {
          giveUp(fmt::format("walk the row to bike {}", target));
          garageAction_ = kLeave;
          return;
        }
        press(list->nowBike < target ? "rightArrow" : "leftArrow");
        actionAt_ = sceneTime_ + 0.5f;
        return;
      }
      // The result is not checked here; the next action finds out whether the bike is now owned.
      if (list->bikeState[static_cast<size_t>(target)] == 1) press(list->buyBtn.get());
      break;
    case 4:
      if (!shownOwned) {
        // The ridden bike is not owned (and could not be bought): paint an owned one instead.
        int owned = -1;
        for (size_t i = 0; i < list->bikeState.size() && owned < 0; ++i)
          if (list->bikeState[i] == 0) owned = static_cast<int>(i);
        giveUp(fmt::format("paint bike {}: it is not owned{}", list->nowBike,
                           owned >= 0 && retarget_ < 0 ? fmt::format("; painting bike {} instead", owned) : ""));
        // retarget_ allows one change of bike. The walk restarts with a fresh count, and a second
        // failure leaves the garage.
        if (owned >= 0 && retarget_ < 0) {
          retarget_ = owned;
          arrowPresses_ = 0;
          garageAction_ = 3;
        } else {
          garageAction_ = kLeave;
        }
        return;
      }
      if (!press("paintBtn")) {
        giveUp("open the painting");
        garageAction_ = kLeave;
        return;
      }
      actionAt_ = sceneTime_ + 0.8f;
      break;
    case 5:
      chooseColour(2);
      break;
    case 6:
      strokeOverBike(1);
      break;
    case 7:
      chooseColour(4);
      break;
    case 8:
      strokeOverBike(-1);
      break;
    case 9:
      press("saveBtn");
      actionAt_ = sceneTime_ + 0.8f;
      break;
    case kLeave:
      if (list->ifPaint) {
        // Still painting: the save failed. Cancel, then leave as usual.
        giveUp("save the painting; cancelled it");
        // Returning without advancing makes this case run again after half a second and look at
        // ifPaint anew.
        if (!press("cancelBtn")) painter->OnCancelBtn();
        actionAt_ = sceneTime_ + 0.5f;
        return;
      }
      if (!press("confirmBtn")) {
        giveUp("ride the shown bike; went back");
        if (!press("backBtn")) game->GoRoomScene();
      }
      break;
    default:
      return;
  }
  ++garageAction_;
  // Actions that set a later time keep it; the rest get a pause of 0.4 s.
  if (actionAt_ <= sceneTime_) actionAt_ = sceneTime_ + 0.4f;
}
