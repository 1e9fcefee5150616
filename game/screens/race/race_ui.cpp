/*
 * Shows lane progress on a bar during the race, then a results panel that pays the prize. The
 * bar's Init stores the field and builds the markers, and updates do nothing before that. Each
 * later update turns a lane's world x into a share of the track, which places its marker and, for
 * the player, fills the slider. The panel's Init fixes the reward, and its button pays that amount
 * before the room loads.
 */
#include "game/screens/race/race_ui.h"

#include <algorithm>

#include "game/models/racer.h"
#include "game/shell/game_ctr.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/sdk_wrapper.h"
#include "game/shell/widgets.h"

using namespace widgets;

std::string UI_GameEndCtr::TopText(int place) {
  switch (place) {
    case 1:
      return "<size=-30>Great!</size>\n1st";
    case 2:
      return "<size=-30>Well done!</size>\n2nd";
    case 3:
      return "<size=-30>Cool!</size>\n3rd";
    default:
      return "<size=-30>Not bad!</size>\n" + std::to_string(place) + "th";
  }
}

// Widths up to 266 pixels give 0, as 266 x 0.75 is 199.5 and the margins take 200.
float UI_RaceBarCtr::BarWidthFor(int screenWidthPixels) {
  // A window narrower than the bar's margins gets an empty bar instead of a negative one.
  return std::max(float(screenWidthPixels) * 0.75f - 200, 0.0f);
}

void UI_RaceBarCtr::Init(int _tracks, int _playerTrackID, const std::vector<engine::Ref<Racer>>& _racers,
                         float _trackLength) {
  playerTrackID = _playerTrackID;
  racers = _racers;
  trackLength = _trackLength;
  if (raceBar) barSlider = raceBar;
  CreateRacerMarker(_tracks, _playerTrackID);
  ifInit = true;
}

// The list index must stay the lane number, because onUpdate looks up the racer by the same index;
// hence the empty entry when there is no marker to copy. With four tracks and the player in lane
// 2, lanes 0, 1 and 3 get copies.
void UI_RaceBarCtr::CreateRacerMarker(int _tracks, int _playerTrackID) {
  FitScreen();
  markerList.clear();
  for (int i = 0; i < _tracks; ++i) {
    if (i == _playerTrackID) {
      markerList.push_back(playerMarker);
    } else if (racerMarker) {
      engine::Transform* parent =
          RacerMarkerContainer ? RacerMarkerContainer->transform() : racerMarker->transform()->parent();
      engine::GameObject* copy = engine::instantiate(racerMarker.get(), parent);
      copy->setActive(true);
      markerList.push_back(copy);
    } else {
      markerList.emplace_back();
    }
  }
  if (racerMarker) racerMarker->setActive(false);
}

void UI_RaceBarCtr::FitScreen() {
  barWidth = BarWidthFor(engine::Screen::width());
  setSize(raceBar.get(), {barWidth, 30});
  setAnchored(playerMarker.get(), {-barWidth / 2, kMarkerY});
  setAnchored(racerMarker.get(), {-barWidth / 2, kMarkerY});
}

// A lane out of range, an empty entry or a zero track length reads as the start. At x 175 on a 350
// track the result is 0.5.
float UI_RaceBarCtr::GetRacerPos(int _tracksID) const {
  if (_tracksID < 0 || _tracksID >= int(racers.size())) return 0;
  Racer* r = racers[size_t(_tracksID)].get();
  if (!r || trackLength == 0) return 0;
  return r->transform()->position().x / trackLength;
}

// On a bar 610 wide, 0.5 lands at x 0 and 1.1 stops at the right end, 305.
engine::Vec2 UI_RaceBarCtr::MarkerPosFor(float _pos) const {
  return {-barWidth / 2 + std::clamp(_pos, 0.0f, 1.0f) * barWidth, kMarkerY};
}

void UI_RaceBarCtr::SetMarkerPos(engine::GameObject* _marker, float _pos) { setAnchored(_marker, MarkerPosFor(_pos)); }

void UI_RaceBarCtr::onUpdate() {
  if (!ifInit) return;
  for (size_t i = 0; i < markerList.size(); ++i) {
    const float p = GetRacerPos(int(i));
    SetMarkerPos(markerList[i].get(), p);
    if (int(i) == playerTrackID) {
      sliderValue_ = p;
      setSliderValue(barSlider.get(), p);
    }
  }
}

void UI_GameEndCtr::onWake() {
  if (gameEndUIpanel) gameEndUIpanel->setActive(false);
}

void UI_GameEndCtr::Init(int _place) {
  // Each Init allows one new payment.
  paid_ = false;
  DiveZevuvOzovUrOzuDuzERU::Event("finished_race", _place);
  // Without a GameCtr the prize stays 0 and the panel still opens.
  reward = 0;
  if (GameCtr* game = GameCtr::_self.get()) reward = game->GetRaceMoney(_place);
  moneyText_ = std::to_string(reward);
  setLabelText(moneyValueT.get(), moneyText_);
  if (gameEndUIpanel) gameEndUIpanel->setActive(true);
  topText_ = TopText(_place);
  setLabelText(topT.get(), topText_);
  popIn(this, topT.get(), 0.5f);
  popIn(this, endBtn.get(), 0.6f);
}

void UI_GameEndCtr::OnEndBtn() {
  // The button stays tappable until the room loads; only the first tap pays.
  if (paid_) return;
  paid_ = true;
  if (GameCtr* game = GameCtr::_self.get()) game->GetMoney(reward);
  if (gameEndUIpanel) gameEndUIpanel->setActive(false);
  if (IconMaskCtr* mask = iconMask.get()) {
    mask->gameObject()->setActive(true);
    mask->MaskIn(1);
  }
  // MaskIn gets the same 1, so change both together.
  invoke("GoRoom", 1, [this] { GoRoom(); });
  engine::log::info("回主菜单");
}

void UI_GameEndCtr::GoRoom() {
  if (GameCtr* game = GameCtr::_self.get()) game->GoRoomScene();
}
