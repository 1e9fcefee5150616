#include "game/content/race_scene.h"

#include "engine/core/core.h"
#include "game/content/models.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_ctr.h"
#include "game/racing/player_ctr.h"
#include "game/racing/race_cam_ctr.h"
#include "game/racing/race_main_ctr.h"
#include "game/racing/race_ui.h"
#include "game/racing/racer.h"
#include "game/racing/racer_creator.h"
#include "game/racing/widgets.h"
#include "game/shell/icon_mask_ctr.h"

namespace {

engine::GameObject* make(const char* name, engine::Transform* parent, engine::Vec3 local = {0, 0, 0}) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  return o;
}

// One 10-unit road segment: the road, four lane strips with dashed markings, grass, barriers
// and trees either side.
engine::GameObject* buildSegment(engine::Transform* parent) {
  engine::GameObject* seg = make("mapMid", parent);
  make("road", seg->transform(), {5, 0, 0});
  for (int lane = 0; lane < 4; ++lane) make("lane", seg->transform(), {5, 0.001f, -1.5f + float(lane)});
  for (int mark = 0; mark < 3; ++mark) make("laneMarking", seg->transform(), {2.5f + 2.5f * float(mark), 0.002f, -1.0f + float(mark)});
  make("barrierLeft", seg->transform(), {5, 0.3f, -2.4f});
  make("barrierRight", seg->transform(), {5, 0.3f, 2.4f});
  make("treeLeft", seg->transform(), {3, 0, -4.5f});
  make("treeRight", seg->transform(), {8, 0, 4.5f});
  make("ground", seg->transform(), {5, -0.01f, 0});
  return seg;
}

}  // namespace

void buildRaceScene() {
  engine::Runtime::ActivationBatch batch;

  engine::GameObject* world = make("RaceWorld", nullptr);
  make("sky", world->transform(), {175, 40, 60});

  // Track.
  engine::GameObject* mapObject = make("Map", world->transform());
  MapCtr* map = mapObject->add<MapCtr>();
  map->mapStart = make("mapStart", mapObject->transform(), {0, 0, 0});
  make("startLine", map->mapStart->transform(), {0, 0.003f, 0});
  map->mapMid = buildSegment(mapObject->transform());
  engine::GameObject* end = make("mapEnd", mapObject->transform(), {10, 0, 0});
  make("finishBanner", end->transform(), {0, 2.6f, 0});
  make("finishLine", end->transform(), {0, 0.003f, 0});
  map->mapEnd = end;
  engine::GameObject* endline = make("endlineVFX", end->transform(), {0, 1.5f, 0});
  endline->setActive(false);

  // Racer templates, parked below the track out of view.
  engine::GameObject* creatorObject = make("RacerCreator", world->transform());
  RacerCreator* creator = creatorObject->add<RacerCreator>();
  engine::GameObject* riders = make("CharacterTemplate", world->transform(), {0, -100, 0});
  for (int i = 0; i < 3; ++i) models::buildRider(i, riders->transform())->transform()->setLocalPosition({float(i) * 3, 0, 0});
  engine::GameObject* bikes = make("BikeTemplate", world->transform(), {0, -100, 10});
  for (int i = 0; i < models::kBikeCount; ++i) models::buildBike(i, bikes->transform())->transform()->setLocalPosition({float(i) * 3, 0, 0});
  creator->CharacterTemplate = riders->transform();
  creator->BikeTemplate = bikes->transform();

  // The player's racer carries the camera and both camera markers.
  engine::GameObject* playerObject = make("PlayerRacer", world->transform());
  Racer* playerRacer = playerObject->add<Racer>();
  PlayerCtr* player = playerObject->add<PlayerCtr>();
  player->_racer = playerRacer;
  creator->playerRacer = playerRacer;
  engine::GameObject* camera = make("Main Camera", playerObject->transform());
  engine::GameObject* startCam = make("startCamTrans", playerObject->transform(), {3.5f, 1.4f, -3.2f});
  startCam->transform()->setLocalEulerAngles({8, 310, 0});
  engine::GameObject* raceCam = make("raceCamTrans", playerObject->transform(), {-3.2f, 2.2f, -2.6f});
  raceCam->transform()->setLocalEulerAngles({18, 50, 0});
  const char* vfxNames[] = {"vfx_1st", "vfx_2nd", "vfx_3rd", "vfx_4th"};
  engine::Ref<engine::GameObject>* vfxRefs[] = {&player->vfx_1st, &player->vfx_2nd, &player->vfx_3rd, &player->vfx_4th};
  for (int i = 0; i < 4; ++i) {
    engine::GameObject* vfx = make(vfxNames[i], playerObject->transform(), {0, 2, 0});
    vfx->setActive(false);
    *vfxRefs[i] = vfx;
  }

  engine::GameObject* camObject = make("RaceCam", world->transform());
  RaceCamCtr* cam = camObject->add<RaceCamCtr>();
  cam->mainCam = camera->transform();
  cam->startCamTrans = startCam->transform();
  cam->raceCamTrans = raceCam->transform();

  // The transition mask sits in front of the camera and starts closed.
  engine::GameObject* maskObject = make("IconMask", camera->transform(), {0, 0, 0.5f});
  IconMaskCtr* mask = maskObject->add<IconMaskCtr>();
  mask->cameraTrans = camera->transform();
  mask->fillQuad = make("fillQuad", maskObject->transform());

  // UI.
  engine::GameObject* canvas = make("Canvas", nullptr);
  engine::GameObject* countPanel = make("CountDownPanel", canvas->transform());
  engine::GameObject* timeCount = make("TimeCountPanel", countPanel->transform());
  engine::GameObject* countLabel = make("countDownT", timeCount->transform());
  engine::GameObject* hint = make("HintPanel", countPanel->transform());
  hint->setActive(false);
  make("hintHand", hint->transform());
  race_widgets::setLabelText(make("hintText", hint->transform()), "tap to pedal");
  UI_CountDownCtr* countdown = countPanel->add<UI_CountDownCtr>();
  countdown->TimeCountPanel = timeCount;
  countdown->countDownT = countLabel;
  countdown->HintPanel = hint;

  engine::GameObject* hudPanel = make("PlayerStatePanel", canvas->transform());
  engine::GameObject* hudRect = make("PlayerStateRect", hudPanel->transform());
  UI_playerStateCtr* hud = hudRect->add<UI_playerStateCtr>();
  hud->StaminaSlider = make("StaminaSlider", hudRect->transform());
  hud->SpeedSlider = make("SpeedSlider", hudRect->transform());
  hud->ASlider = make("ASlider", hudRect->transform());
  hud->staT = make("staT", hudRect->transform());
  hud->speedT = make("speedT", hudRect->transform());
  hud->aT = make("aT", hudRect->transform());
  hud->posT = make("posT", hudRect->transform());
  race_widgets::setSize(hudRect, {300, 620});
  player->stateUI = hud;

  engine::GameObject* barPanel = make("RaceBarPanel", canvas->transform());
  engine::GameObject* barRect = make("RaceBarRect", barPanel->transform());
  UI_RaceBarCtr* bar = barRect->add<UI_RaceBarCtr>();
  bar->raceBarPanel = barRect;
  bar->raceBar = make("raceBar", barRect->transform());
  engine::GameObject* markers = make("RacerMarkerContainer", barRect->transform());
  bar->RacerMarkerContainer = markers;
  bar->racerMarker = make("racerMarker", markers->transform());
  bar->playerMarker = make("playerMarker", barRect->transform());

  engine::GameObject* endPanel = make("GameEndPanel", canvas->transform());
  UI_GameEndCtr* gameEnd = endPanel->add<UI_GameEndCtr>();
  gameEnd->gameEndUIpanel = endPanel;
  gameEnd->topT = make("topT", endPanel->transform());
  gameEnd->moneyValueT = make("moneyValueT", endPanel->transform());
  gameEnd->endBtn = make("endBtn", endPanel->transform());
  gameEnd->iconMask = mask;

  // The director.
  engine::GameObject* directorObject = make("RaceMainCtr", world->transform());
  RaceMainCtr* director = directorObject->add<RaceMainCtr>();
  director->endlineVFX = endline;
  director->_racerCreator = creator;
  director->_mapCtr = map;
  director->_playerCtr = player;
  director->_camCtr = cam;
  director->countDownUI = countdown;
  director->playerStateUI = hud;
  director->raceBarUI = bar;
  director->gameEndUI = gameEnd;
  director->countDownUIpanel = countPanel;
  director->playerStateUIpanel = hudPanel;
  director->raceBarUIpanel = barPanel;
  director->gameEndUIpanel = endPanel;
  director->playerStateUIRectTrans = hudRect;
  director->raceBarUIRectTrans = barRect;
  director->iconMask = mask;
  cam->iconMask = maskObject;
  countdown->_raceMainCtr = director;
}
