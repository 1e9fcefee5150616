/*
 * Lays the track from copied segments and fills its lanes with racers. RacerCreator's Init
 * collects the rider and bike templates, builds the computer rivals from one random difficulty
 * row, and then inserts the player's racer at its lane index, so the list ends up in lane order.
 * The rivals' lane comes from _trackID, which runs on from one rival to the next and is set back
 * only by ClearRacer, so call that before filling the field again.
 */
#include "game/screens/race/racer_creator.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/physics/physics.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/racer.h"
#include "game/screens/race/ai_racer_ctr.h"
#include "game/shell/game_ctr.h"

// Copies start at 0 and are laid while their start is short of _length, so a track of two and a
// half segments gets three and the last runs past the end piece. ClearMap has to come first: it
// removes the previous copies and switches the template back on.
void MapCtr::CreateMap(float _length) {
  ClearMap();
  if (mapEnd) mapEnd->transform()->setLocalPosition({_length, 0, 0});
  engine::GameObject* segment = mapMid.get();
  if (!segment) return;
  for (float a = 0; a < _length; a += kSegmentLength) {
    engine::GameObject* copy = engine::instantiate(segment, transform());
    copy->transform()->setLocalPosition({a, 0, 0});
    copy->setActive(true);
    tempMap.push_back(copy);
  }
  segment->setActive(false);
}

// Copies are found by name among the active direct children, not through tempMap, so a segment the
// list doesn't hold is removed too.
void MapCtr::ClearMap() {
  if (mapMid) mapMid->setActive(true);
  if (mapEnd) mapEnd->transform()->setLocalPosition({10, 0, 0});
  // Collected first, because destroying a child while looping over the children would change the
  // list being walked.
  std::vector<engine::GameObject*> copies;
  for (engine::Transform* child : transform()->children())
    if (child->gameObject()->activeInHierarchy() && child->gameObject()->name().find("Clone") != std::string::npos)
      copies.push_back(child->gameObject());
  for (engine::GameObject* o : copies) engine::destroyImmediate(o);
  tempMap.clear();
}

// One row sets the whole field, one column per rival in lane order. Each row holds at least one
// value below 2 and at most one 0, so the rivals never all get the highest multiplier. Keep
// kDifficultyRows equal to the number of rows, as a missing row would be filled with zeros.
const std::array<std::array<int, 3>, RacerCreator::kDifficultyRows> RacerCreator::kDifficulty = {{
    {0, 2, 2},
    {2, 0, 2},
    {2, 2, 0},
    {1, 2, 2},
    {2, 1, 2},
    {2, 2, 1},
    {1, 1, 2},
    {1, 2, 1},
    {2, 1, 1},
    {0, 1, 2},
    {1, 2, 0},
    {2, 1, 0},
    {1, 1, 1},
}};

float RacerCreator::SpeedMultiplierFor(int aiDifficult) {
  switch (aiDifficult) {
    case 0:
      return engine::Random::range(0.92f, 0.96f);
    case 2:
      return engine::Random::range(1.16f, 1.2f);
    default:
      return 1;
  }
}

// Centres the lanes on z 0. Four tracks with a gap of 2 lie at -3, -1, 1 and 3.
engine::Vec3 RacerCreator::GetTrackPos(int trackID) const {
  return {0, 0, trackGap * float(trackID) + trackGap * float(1 - tracks) * 0.5f};
}

int RacerCreator::GetRandomIndexWithoutRepeat(std::vector<int>& recordList, int maxCount) {
  if (maxCount <= 0) return 0;
  int a = engine::Random::range(0, maxCount);
  // A full list starts a new round. Without this the loop below would never find a free index and
  // would not end. With maxCount 3 and {2, 0} recorded, only 1 can come back, and the next call
  // starts afresh.
  if (int(recordList.size()) >= maxCount) recordList.clear();
  while (std::find(recordList.begin(), recordList.end(), a) != recordList.end()) {
    engine::log::info("id=" + std::to_string(a) + "再来过");
    a = engine::Random::range(0, maxCount);
  }
  recordList.push_back(a);
  return a;
}

void RacerCreator::Init(int _tracks, int _playerTrackID, float _trackGap) {
  tracks = _tracks;
  playerTrackID = _playerTrackID;
  trackGap = _trackGap;
  ifInit = true;
  charList.clear();
  bikeList.clear();
  if (CharacterTemplate)
    for (CharacterCtr* c : CharacterTemplate->gameObject()->componentsInChildren<CharacterCtr>()) charList.push_back(c);
  if (BikeTemplate)
    for (BikeCtr* b : BikeTemplate->gameObject()->componentsInChildren<BikeCtr>()) bikeList.push_back(b);
  noRepeatChar.clear();
  noRepeatBike.clear();
  racers.clear();
  // Stops here because both creation steps index these lists, and the player's clamp would get an
  // upper bound of -1.
  if (charList.empty() || bikeList.empty()) {
    engine::log::error("RacerCreator: no rider template or bike template; the field stays empty");
    return;
  }
  // Rivals go first, as the player is inserted among them. With the player in lane 2 of four, the
  // third rival moves from index 2 to 3 and so matches its lane.
  CreateRandomRacer();
  int bikeID = 0;
  if (GameCtr* game = GameCtr::_self.get()) bikeID = game->playerBikeID;
  CreatePlayerRacer(0, bikeID);
}

void RacerCreator::CreateRandomRacer() {
  const int row = engine::Random::range(0, kDifficultyRows);
  lastRow_ = row;
  size_t column = 0;
  for (int j = 0; j < tracks; ++j) {
    if (j == playerTrackID) continue;
    // The column counts rivals, not lanes, so with the player in lane 2, lane 3 reads column 2. A
    // fourth rival and later ones get 1.
    const int value = column < 3 ? kDifficulty[size_t(row)][column] : 1;
    ++column;
    const int rider = GetRandomIndexWithoutRepeat(noRepeatChar, int(charList.size()));
    const int bike = GetRandomIndexWithoutRepeat(noRepeatBike, int(bikeList.size()));
    CreateRacer(rider, bike, value);
    engine::log::info("aiTYPE = " + std::to_string(value));
  }
}

namespace {
// Nobody paints during a race, and the paint surfaces of a turning crank and rolling wheels
// would only keep the physics busy, so raced bikes leave them off.
void disablePaintSurfaces(engine::GameObject* bike) {
  for (auto* c : bike->componentsInChildren<engine::physics::MeshCollider>(true)) c->setEnabled(false);
}
}  // namespace

engine::GameObject* RacerCreator::copyTemplate(engine::Component* templ, engine::Transform* parent) {
  engine::GameObject* copy = engine::instantiate(templ->gameObject(), parent);
  copy->transform()->setLocalPosition({0, 0, 0});
  copy->transform()->setLocalRotation(engine::identityQuat());
  copy->setActive(true);
  return copy;
}

Racer* RacerCreator::CreateRacer(int _charID, int _bikeID, int aiDifficult) {
  engine::GameObject* object = engine::GameObject::create("Racer" + std::to_string(_trackID), transform());
  Racer* racer = object->add<Racer>();
  object->transform()->setLocalPosition(GetTrackPos(_trackID));
  racers.push_back(racer);

  engine::GameObject* rider = copyTemplate(charList.at(size_t(_charID)).get(), object->transform());
  racer->_characterCtr = rider->component<CharacterCtr>();
  racer->_CharacterColorCtr = rider->componentInChildren<CharacterColorCtr>();
  racer->speedMultiplier = SpeedMultiplierFor(aiDifficult);
  if (CharacterColorCtr* colors = racer->_CharacterColorCtr.get()) {
    colors->Init();
    // A failed colour pick is only logged, so the racer is still completed and the lane is not
    // left half built.
    try {
      colors->SetRandomColor();
    } catch (const std::out_of_range& e) {
      engine::log::error(std::string("rider colours kept: ") + e.what());
    }
  }

  engine::GameObject* bike = copyTemplate(bikeList.at(size_t(_bikeID)).get(), object->transform());
  bike->transform()->setLocalScale(engine::Vec3(engine::Random::range(0.7f, 0.9f)));
  disablePaintSurfaces(bike);
  racer->_bikeCtr = bike->component<BikeCtr>();

  AIRacerCtr* ai = object->add<AIRacerCtr>();
  // The racer and type are set before Init, and InitRacer runs last, once the rider and bike
  // references are filled.
  ai->racer = racer;
  ai->aiType = aiDifficult;
  ai->Init();
  racer->InitRacer();

  ++_trackID;
  // Steps over the player's lane: with the player in lane 2, the rival after lane 1 goes to lane
  // 3.
  if (_trackID == playerTrackID) ++_trackID;
  return racer;
}

void RacerCreator::CreatePlayerRacer(int _charID, int _bikeID) {
  Racer* player = playerRacer.get();
  if (!player) return;
  // The lane position is local to this object, so it is converted to world space; the player's
  // racer need not be a child as the rivals are.
  player->transform()->setPosition(transform()->transformPoint(GetTrackPos(playerTrackID)));
  auto& list = racers;
  // The clamp keeps the insert inside the list when there are fewer rivals than the lane number:
  // lane 2 with one rival inserts at index 1.
  list.insert(list.begin() + std::clamp<ptrdiff_t>(playerTrackID, 0, ptrdiff_t(list.size())), player);

  engine::GameObject* rider =
      copyTemplate(charList.at(size_t(std::clamp(_charID, 0, int(charList.size()) - 1))).get(), player->transform());
  player->_characterCtr = rider->component<CharacterCtr>();
  player->_CharacterColorCtr = rider->componentInChildren<CharacterColorCtr>();
  if (CharacterColorCtr* colors = player->_CharacterColorCtr.get()) colors->Init();

  // A stored id outside the catalogue (negative too) races bike 0; the stored value stays.
  if (_bikeID < 0 || _bikeID >= int(bikeList.size())) _bikeID = 0;
  engine::GameObject* bike = copyTemplate(bikeList[size_t(_bikeID)].get(), player->transform());
  bike->transform()->setLocalScale(engine::Vec3(0.8f));
  disablePaintSurfaces(bike);
  player->_bikeCtr = bike->component<BikeCtr>();
  // Gets the corrected id, so it matches the bike that was copied.
  if (auto* tex = bike->component<PlayerBikeTexCtr>()) tex->Init(_bikeID);
  player->InitRacer();
}

// Destroys the racers found under this object, inactive ones included. The racers list itself is
// emptied by the next Init.
void RacerCreator::ClearRacer() {
  _trackID = 0;
  std::vector<engine::GameObject*> doomed;
  for (Racer* r : gameObject()->componentsInChildren<Racer>(true)) doomed.push_back(r->gameObject());
  for (engine::GameObject* o : doomed) engine::destroyImmediate(o);
}
