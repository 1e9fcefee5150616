/*
 * Runs the garage's bike row. Drags and arrows move the whole list with tweens, and in each
 * browsing frame the list's x decides nowBike, the holders' angles, the arrows and the state
 * panel. Buying, confirming and painting then act on nowBike, with bikeState computed from the
 * GameCtr's level and ownership. Init must run first, and while ifPaint is set onUpdate does
 * nothing, so nowBike stays fixed from OnPaintBtn until BackToSelect.
 */
#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/garage/garage_parts.h"
#include "game/shell/game_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/progress_rules.h"
#include "game/shell/sdk_wrapper.h"

using engine::Vec2;
using engine::Vec3;
using garage_parts::pointerOverUi;
using garage_parts::setActive;

// The row moves to negative x as the bike number grows, hence the sign: x = -3.2 is 1.6 gaps, so
// bike 2. Ties go to the even number: -3 and -5 both give bike 2.
int BikeListCtr::NearestBike(float listX) { return -static_cast<int>(std::nearbyint(listX / bikeGap)); }

// Leaves some slack past the outer bikes that still rounds to them: 7 holders allow -12.68 to 1,
// which NearestBike turns into 6 and 0. Needs at least one holder, since with none the low bound
// (1.32) would exceed the high one.
float BikeListCtr::ClampListX(float x, int holders) {
  return std::clamp(x, -(static_cast<float>(holders) - 0.66f) * bikeGap, 1.0f);
}

float BikeListCtr::ListXFor(int bikeID) const {
  int count = static_cast<int>(bikeCList.size());
  if (bikeID < 0 || bikeID >= count) bikeID = 0;
  return -static_cast<float>(bikeID) * bikeGap;
}

void BikeListCtr::onStart() {
  if (_paintCtr) _paintCtr->Init();
  GameCtr* game = GameCtr::_self.get();
  Init(game ? game->playerBikeID : 0);
}

void BikeListCtr::Init(int playerBikeID) {
  setActive(selectMainUI, true);
  setActive(paintMainUI, false);
  ifInit = true;
  thisTrans = transform();
  bikeCList.clear();
  // The order found here becomes the bike id: holder i gets picture i, place i and catalogue entry
  // i, so the holders must come in catalogue order.
  for (BikeContainer* c : gameObject()->componentsInChildren<BikeContainer>()) bikeCList.push_back(c);
  ComputeStates();
  // The seven paintings are read and decoded together: opening the garage waits for one.
  std::vector<std::string> names;
  for (size_t i = 0; i < bikeCList.size(); ++i) names.push_back(paintImageName(static_cast<int>(i)));
  auto stored = Pelmar::Texture2DSaver::GetAll(names);
  for (size_t i = 0; i < bikeCList.size(); ++i) {
    BikeContainer* c = bikeCList[i].get();
    c->Init(static_cast<int>(i), stored[i]);
    c->transform()->setLocalPosition({static_cast<float>(i) * bikeGap, 0, 0});
    c->transform()->setLocalEulerAngles(otherBikeCEuler);
  }
  // A stored bike id outside the row shows bike 0; the stored value stays until a confirm.
  thisTrans->setLocalPosition({ListXFor(playerBikeID), 0, 0});
  nowBike = NearestBike(thisTrans->localPosition().x);
}

// The states are 0 owned, 1 for sale and 2 locked. There is one per catalogue entry, not per
// holder, so code that indexes both lists must check both sizes. Without a GameCtr or its
// catalogue the old states stay.
void BikeListCtr::ComputeStates() {
  GameCtr* game = GameCtr::_self.get();
  if (!game || !game->bikeInfo) return;
  const auto& bikes = game->bikeInfo->bikes;
  bikeState.assign(bikes.size(), 2);
  for (size_t i = 0; i < bikes.size(); ++i)
    bikeState[i] = progress::bikeState(game->nowLv, bikes[i].unlockLv, game->ownsBike(static_cast<int>(i)));
}

void BikeListCtr::slideTo(float x, float seconds, bool linear) {
  auto slide = engine::tween::localX(thisTrans.get(), x, seconds).ownedBy(this);
  if (linear) slide.withEase(engine::tween::Ease::Linear);
}

// Acts on the holder of nowBike, so nowBike must already be settled; an index outside the row or a
// holder that is gone is ignored.
void BikeListCtr::turnHolderTo(Vec3 euler, float seconds) {
  if (nowBike < 0 || nowBike >= static_cast<int>(bikeCList.size()) || !bikeCList[static_cast<size_t>(nowBike)]) return;
  engine::tween::localEuler(bikeCList[static_cast<size_t>(nowBike)]->transform(), euler, seconds).ownedBy(this);
}

void BikeListCtr::onUpdate() {
  if (!ifInit) return;
  if (ifPaint) return;
  int holders = static_cast<int>(bikeCList.size());
  // A press that begins over the UI starts no drag, so pressing an arrow or a button does not also
  // grab the row.
  if (engine::input::pointerDown() && !pointerOverUi()) {
    startMouseX = lastMouseX = engine::input::pointerPosition().x;
    isDrag = true;
    // A slide still running would go on writing x against the finger. The drag then starts from
    // where the row stands, not from where the slide was heading.
    stopSlide();
    dragTarget_ = thisTrans->localPosition().x;
  }
  if (isDrag) {
    nowMouseX = engine::input::pointerPosition().x;
    // The move as a share of the screen width, with the width held at 1 or more to avoid dividing
    // by zero. On a 1000 pixel screen a 10 pixel move gives 0.01, which scrolls 0.3 units or 0.15
    // of a bike.
    deltaMouseX = (nowMouseX - lastMouseX) / static_cast<float>(std::max(engine::Screen::width(), 1));
    lastMouseX = nowMouseX;
    // The steps add up on the drag's own target, not on where the smoothing has got to, so the
    // row follows the finger at the full rate (a screen width = 15 bikes).
    dragTarget_ = ClampListX(dragTarget_ + deltaMouseX * 15 * bikeGap, holders);
    slideTo(dragTarget_, 0.1f, true);
  }
  if (isDrag && engine::input::pointerUp()) {
    deltaMouseX = 0;
    isDrag = false;
    // nowBike still holds the previous frame's value here, so the row settles on the bike that was
    // nearest then. This slide is made after the drag's own slide of the same frame, so it writes
    // last and wins.
    slideTo(-static_cast<float>(nowBike) * bikeGap, 0.2f, false);
  }

  float x = thisTrans->localPosition().x;
  nowBike = NearestBike(x);
  setActive(leftArrow, nowBike > 0);
  setActive(rightArrow, nowBike < holders - 1);
  for (int i = 0; i < holders; ++i) {
    if (!bikeCList[static_cast<size_t>(i)]) continue;
    // Distance from the centre in bikes, capped at 1: with the default angles the centred bike
    // stands at 316 degrees, one half a gap away at 293, and those a full gap or more away at 270.
    float d = std::min(std::abs(-x / bikeGap - static_cast<float>(i)), 1.0f);
    float y = seletedBikeCEuler.y + (otherBikeCEuler.y - seletedBikeCEuler.y) * d;
    bikeCList[static_cast<size_t>(i)]->transform()->setLocalEulerAngles({0, y, 0});
  }
  applyPanel();
}

void BikeListCtr::applyPanel() {
  GameCtr* game = GameCtr::_self.get();
  if (nowBike < 0 || nowBike >= static_cast<int>(bikeState.size())) {
    engine::log::info("当前车id超出状态数组索引");
  } else if (game) {
    setActive(state_0_UI, false);
    setActive(state_1_UI, false);
    setActive(state_2_UI, false);
    // ComputeStates sizes bikeState from this same catalogue, so the range check above covers this
    // index too.
    const BikeInfo::ABike& bike = game->bikeInfo->bikes[static_cast<size_t>(nowBike)];
    switch (bikeState[static_cast<size_t>(nowBike)]) {
      case 2:
        setActive(state_2_UI, true);
        if (unlocklvT) unlocklvT->setText(fmt::format("Lv.{} to unlock", bike.unlockLv));
        break;
      case 1:
        setActive(state_1_UI, true);
        if (buyBtn) buyBtn->setInteractable(game->money >= bike.cost);
        if (costT) costT->setText(std::to_string(bike.cost));
        break;
      default:
        setActive(state_0_UI, true);
        break;
    }
  }
  // Comes after the panel, which has therefore drawn the states of the previous computation; the
  // materials below use the new ones.
  ComputeStates();
  for (size_t i = 0; i < bikeCList.size() && i < bikeState.size(); ++i)
    if (bikeCList[i] && bikeCList[i]->mat)
      bikeCList[i]->mat->setFloat(engine::Material::kUnlock, progress::unlockLook(bikeState[i]));
}

void BikeListCtr::OnBackBtn() {
  if (GameCtr* game = GameCtr::_self.get()) game->GoRoomScene();
}

// A bike that is not owned leaves the ridden bike unchanged, but the player returns to the room in
// either case.
void BikeListCtr::OnConfirmBtn() {
  GameCtr* game = GameCtr::_self.get();
  if (!game) return;
  ComputeStates();
  if (nowBike >= 0 && nowBike < static_cast<int>(bikeState.size()) && bikeState[static_cast<size_t>(nowBike)] == 0)
    game->SetPlayerBikeID(nowBike);
  game->GoRoomScene();
}

void BikeListCtr::OnBuyBtn() {
  GameCtr* game = GameCtr::_self.get();
  if (!game || ifPaint) return;
  ComputeStates();
  if (nowBike < 0 || nowBike >= static_cast<int>(bikeState.size())) return;
  // The button is enabled only for an affordable bike for sale, but two presses can land in one
  // frame: check again so a bike is never paid twice and money never goes below zero.
  if (bikeState[static_cast<size_t>(nowBike)] != 1) return;
  if (game->money < game->bikeInfo->bikes[static_cast<size_t>(nowBike)].cost) return;
  if (buyVFX) {
    buyVFX->setActive(true);
    if (auto* ps = buyVFX->component<engine::ParticleSystem>()) ps->play();
  }
  game->BuyBike(nowBike);
  game_sounds::play(Sfx::Upgrade);
  game->SetPlayerBikeID(nowBike);
  // applyPanel draws from bikeState before refreshing it, so without this call the buy panel would
  // stay up until a later frame.
  ComputeStates();
  applyPanel();
}

void BikeListCtr::OnPaintBtn() {
  if (ifPaint || nowBike < 0 || nowBike >= static_cast<int>(bikeCList.size())) return;
  DiveZevuvOzovUrOzuDuzERU::Event("paint_custom_bike");
  isDrag = false;
  deltaMouseX = 0;
  stopSlide();
  // The stopped slide may have left the row between two bikes, and onUpdate will not correct it
  // during painting, so the row is set exactly on the bike: nowBike 2 gives x = -4.
  thisTrans->setLocalPosition({-static_cast<float>(nowBike) * bikeGap, 0, 0});
  ifPaint = true;
  setActive(selectMainUI, false);
  setActive(paintMainUI, true);
  showNeighbours(false);
  if (_paintCtr) _paintCtr->StartPaintMode(nowBike);
  turnHolderTo({0, 0, 0}, 0.5f);
}

// The painted bike turns side-on, as long as the gap to the next holder: the others leave the
// view (and the spray) while it is painted.
void BikeListCtr::showNeighbours(bool shown) {
  for (size_t i = 0; i < bikeCList.size(); ++i)
    if (static_cast<int>(i) != nowBike && bikeCList[i]) bikeCList[i]->gameObject()->setActive(shown);
}

// Steps from the bike nearest the centre at this moment, not from a running slide's target: from
// bike 2, a second press before x passes -3 aims at bike 1 again.
void BikeListCtr::OnLeftBtn() {
  if (ifPaint || nowBike <= 0) return;
  slideTo(-static_cast<float>(nowBike - 1) * bikeGap, 0.2f, false);
}

void BikeListCtr::OnRightBtn() {
  if (ifPaint || nowBike >= static_cast<int>(bikeCList.size()) - 1) return;
  slideTo(-static_cast<float>(nowBike + 1) * bikeGap, 0.2f, false);
}

void BikeListCtr::BackToSelect() {
  ifPaint = false;
  isDrag = false;
  deltaMouseX = 0;
  setActive(selectMainUI, true);
  setActive(paintMainUI, false);
  // Relies on nowBike being the same as when OnPaintBtn hid the others, which holds because
  // onUpdate does not change it during painting.
  showNeighbours(true);
  if (_paintCtr) _paintCtr->StopPaintMode();
  std::vector<std::string> names;
  for (size_t i = 0; i < bikeCList.size(); ++i)
    names.push_back(static_cast<int>(i) != nowBike && bikeCList[i] ? bikeCList[i]->bikeName : std::string());
  auto stored = Pelmar::Texture2DSaver::GetAll(names);
  for (size_t i = 0; i < bikeCList.size(); ++i)
    if (static_cast<int>(i) != nowBike && bikeCList[i]) bikeCList[i]->LoadTex(stored[i]);
  turnHolderTo(seletedBikeCEuler, 0.5f);
}
