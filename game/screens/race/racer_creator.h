#pragma once
// The race stage: MapCtr lays the straight track out of 10-unit segments, RacerCreator fills
// the lanes with three AI racers (random riders, bikes, sizes and difficulties) and the
// player's racer on its fixed lane. The shared list's index is the lane number.
#include <array>
#include <vector>

#include "engine/core/core.h"

class Racer;
class CharacterCtr;
class BikeCtr;

class MapCtr : public engine::Component {
 public:
  engine::Ref<engine::GameObject> mapStart;
  /// The 10-unit segment template (a child of this object).
  engine::Ref<engine::GameObject> mapMid;
  /// The finish area (a child of this object), placed at the track's end.
  engine::Ref<engine::GameObject> mapEnd;
  std::vector<engine::Ref<engine::GameObject>> tempMap;

  static constexpr float kSegmentLength = 10;
  /// Segments at x = 0, 10, ... while x < _length, and the finish at x = _length.
  void CreateMap(float _length);
  void ClearMap();
};

class RacerCreator : public engine::Component {
 public:
  /// The field Init made, by lane (index = lane, the player at playerTrackID).
  std::vector<engine::Ref<Racer>> racers;
  int tracks = 4, playerTrackID = 2;
  float trackGap = 1;
  engine::Ref<Racer> playerRacer;
  int _trackID = 0;
  bool ifInit = false;
  engine::Ref<engine::Transform> CharacterTemplate;
  engine::Ref<engine::Transform> BikeTemplate;
  std::vector<engine::Ref<CharacterCtr>> charList;
  /// Bike templates; index = catalogue bike id.
  std::vector<engine::Ref<BikeCtr>> bikeList;
  std::vector<int> noRepeatChar, noRepeatBike;

  /// Difficulty rows for the AI lanes in creation order (lanes 0, 1, 3); 0 slow, 1 normal, 2 fast.
  static constexpr int kDifficultyRows = 13;
  static const std::array<std::array<int, 3>, kDifficultyRows> kDifficulty;

  /// Makes the field into `racers`: the AI lanes, then the player's racer on its lane.
  void Init(int _tracks = 4, int _playerTrackID = 2, float _trackGap = 1);
  void CreateRandomRacer();
  /// The player's racer; a bike id outside the templates (negative too) races bike 0.
  void CreatePlayerRacer(int _charID, int _bikeID);
  Racer* CreateRacer(int _charID, int _bikeID, int aiDifficult);
  /// A random index in [0, maxCount) not yet in `recordList`; a full list starts a new cycle.
  static int GetRandomIndexWithoutRepeat(std::vector<int>& recordList, int maxCount);
  engine::Vec3 GetTrackPos(int trackID) const;
  /// Speed multiplier for a difficulty (0: [0.92, 0.96], 1: 1, 2: [1.16, 1.2], other: 1).
  static float SpeedMultiplierFor(int aiDifficult);
  void ClearRacer();
  /// The difficulty row picked by the last CreateRandomRacer (-1 before).
  int lastRow() const { return lastRow_; }

 private:
  engine::GameObject* copyTemplate(engine::Component* templ, engine::Transform* parent);
  int lastRow_ = -1;
};
