#pragma once
// The race's UI: the progress bar with one marker per lane and the results panel that pays the
// prize. The player's gauge panel, shared with the exercise room, is in game/shell/player_hud.h.
//
// Widget references are the widgets' objects; the components find the slider, label, image
// or button on them. Positions are canvas units of the 1080 x 1920 reference layout.
#include <string>
#include <vector>

#include "engine/core/core.h"

class Racer;
class IconMaskCtr;

class UI_RaceBarCtr : public engine::Component {
 public:
  /// The field by lane and the finish line's world x, given at Init.
  std::vector<engine::Ref<Racer>> racers;
  float trackLength = 350;
  /// The progress slider's object (found on raceBar at Init).
  engine::Ref<engine::GameObject> barSlider;
  engine::Ref<engine::GameObject> raceBarPanel;
  engine::Ref<engine::GameObject> RacerMarkerContainer;
  engine::Ref<engine::GameObject> raceBar;
  engine::Ref<engine::GameObject> playerMarker;
  engine::Ref<engine::GameObject> racerMarker;
  float playerPos = 0;
  /// Marker per lane, index = lane.
  std::vector<engine::Ref<engine::GameObject>> markerList;
  int playerTrackID = 2;
  bool ifInit = false;
  /// The bar's width in canvas units, never negative.
  float barWidth = 0;
  /// Height of the markers above the bar's centre line.
  static constexpr float kMarkerY = 66;

  void Init(int _tracks, int _playerTrackID, const std::vector<engine::Ref<Racer>>& _racers, float _trackLength);
  void CreateRacerMarker(int _tracks, int _playerTrackID);
  /// barWidth = max(screen width x 0.75 - 200, 0); a 1080-pixel screen gives 610.
  void FitScreen();
  static float BarWidthFor(int screenWidthPixels);
  /// Racer's world x / trackLength (unclamped).
  float GetRacerPos(int _tracksID) const;
  /// Marker x = -barWidth/2 + clamp(p, 0, 1) x barWidth, y = 66.
  void SetMarkerPos(engine::GameObject* _marker, float _pos);
  engine::Vec2 MarkerPosFor(float _pos) const;
  /// Value last given to the progress slider.
  float sliderValue() const { return sliderValue_; }

 protected:
  engine::StepOrder stepOrder() const override { return {engine::StepGroup::Follow}; }
  void onUpdate() override;

 private:
  float sliderValue_ = 0;
};

class UI_GameEndCtr : public engine::Component {
 public:
  engine::Ref<engine::GameObject> topT;
  engine::Ref<engine::GameObject> endBtn;
  engine::Ref<engine::GameObject> gameEndUIpanel;
  engine::Ref<IconMaskCtr> iconMask;
  engine::Ref<engine::GameObject> moneyValueT;
  /// The prize of this race.
  int reward = 0;

  void Init(int _place);
  /// Pays the prize once, closes the mask and returns to the room a second later.
  void OnEndBtn();
  void GoRoom();
  /// The results title, e.g. "<size=-30>Great!</size>\n1st".
  static std::string TopText(int place);
  const std::string& topText() const { return topText_; }
  const std::string& moneyText() const { return moneyText_; }
  bool paid() const { return paid_; }

 protected:
  void onWake() override;

 private:
  std::string topText_, moneyText_;
  bool paid_ = false;
};
