/*
 * Builds the whole race scene in code: light, track, racer templates, the player's racer with its
 * camera, the UI panels and the director that ties them together. Small helpers create named
 * objects and box meshes; buildRaceScene calls them from top to bottom and keeps pointers in
 * locals, so later parts can be wired to earlier ones. The order follows those references: the
 * mask needs the camera, the end panel needs the mask, and the director comes last because it
 * points at most of the others. Confetti effects are set up here but none is started.
 */
#include "game/content/race_scene.h"

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "game/content/palette.h"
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

// A null parent makes a root object, as for RaceWorld and Canvas. The position is relative to the
// parent, so a part moves along when its parent is moved.
engine::GameObject* make(const char* name, engine::Transform* parent, engine::Vec3 local = {0, 0, 0}) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  return o;
}

std::shared_ptr<engine::Material> lit(engine::Color c) { return models::flatMaterial(c, "lit"); }

// Puts a box mesh on a new child object.
engine::GameObject* boxObject(const char* name, engine::Transform* parent, engine::Vec3 local, engine::Vec3 size,
                              const std::shared_ptr<engine::Material>& material) {
  // The size goes into the mesh and not into the transform's scale, so children of a box object
  // are not stretched. The mesh is centred on the object: a slab 0.1 high needs y -0.05 for its
  // top to lie at 0.
  engine::GameObject* o = make(name, parent, local);
  models::MeshBuilder m;
  m.box({0, 0, 0}, size);
  models::attachMesh(o, m.build(name), material);
  return o;
}

engine::GameObject* tree(engine::Transform* parent, engine::Vec3 local, float height) {
  engine::GameObject* o = make("tree", parent, local);
  // Both materials are made on the first call and shared by every later tree; only the meshes are
  // built per tree.
  static auto trunk = lit(palette::treeTrunk);
  static auto leaves = lit(palette::treeLeaves);
  models::MeshBuilder t;
  // The proportions make trunk and crown overlap. At height 3.2 the trunk ends at 1.44, while the
  // main crown, centred at 2.24 with a half height of 1.28, starts at 0.96 and reaches 3.52.
  t.tube({0, 0, 0}, {0, height * 0.45f, 0}, 0.12f, 8);
  models::attachMesh(make("trunk", o->transform()), t.build("trunk"), trunk);
  models::MeshBuilder l;
  l.sphere({0, height * 0.7f, 0}, {0.7f, height * 0.4f, 0.7f}, 12);
  l.sphere({0.25f, height * 0.55f, 0.2f}, engine::Vec3(0.5f), 10);
  models::attachMesh(make("leaves", o->transform()), l.build("leaves"), leaves);
  return o;
}

// One 10-unit road segment: the road, four lane strips with dashed markings, grass, crowd
// barriers and trees either side.
engine::GameObject* buildSegment(engine::Transform* parent) {
  static auto road = lit(palette::road);
  static auto laneA = lit(palette::road * 1.12f);
  static auto mark = lit(palette::laneMark);
  static auto grass = lit(palette::grass);
  static auto red = lit(palette::barrierRed);
  static auto white = lit(palette::barrierWhite);
  engine::GameObject* seg = make("mapMid", parent);
  engine::Transform* t = seg->transform();
  // The segment runs from x 0 to 10 from its own origin, so segments placed 10 units apart meet
  // without a gap. Flat layers are stacked by tiny height steps to keep them from flickering: road
  // top at 0, lane strips at 0.002, markings at 0.006.
  boxObject("road", t, {5, -0.05f, 0}, {10, 0.1f, 4.4f}, road);
  // Lane centres lie at z -1.5, -0.5, 0.5 and 1.5. Only lanes 1 and 3 get the lighter strip, which
  // gives alternating shades.
  for (int lane = 0; lane < 4; ++lane)
    if (lane % 2 == 1) boxObject("lane", t, {5, 0.001f, -1.5f + float(lane)}, {10, 0.002f, 0.96f}, laneA);
  // The lines at z -1, 0 and 1 fall between the lane centres. Dashes are centred at x 1.6, 4.9 and
  // 8.2, leaving gaps of 1.7, and 1.8 across the joint to a following segment.
  for (int line = 0; line < 3; ++line)
    for (int dash = 0; dash < 3; ++dash)
      boxObject("laneMarking", t, {1.6f + 3.3f * float(dash), 0.004f, -1.0f + float(line)}, {1.6f, 0.004f, 0.06f}, mark);
  for (float z : {-2.15f, 2.15f}) boxObject("edgeLine", t, {5, 0.004f, z}, {10, 0.004f, 0.08f}, mark);
  // The grass top lies at -0.07, below the road top at 0 but above the road's underside at -0.1,
  // so no slit shows along the road's edge.
  boxObject("ground", t, {5, -0.12f, 0}, {10, 0.1f, 40}, grass);
  // Centres at x 1, 3, 5, 7 and 9 with boards 1.9 long leave a gap of 0.1 between neighbours.
  for (float z : {-2.7f, 2.7f})
    for (int k = 0; k < 5; ++k) boxObject("barrier", t, {1 + 2.0f * float(k), 0.35f, z}, {1.9f, 0.5f, 0.08f}, k % 2 ? white : red);
  tree(t, {3, 0, -5.5f}, 3.2f);
  tree(t, {8, 0, 6}, 2.6f);
  tree(t, {6, 0, -8}, 3.8f);
  return seg;
}

// A burst of coloured confetti, played by code.
engine::ParticleSystem* confetti(engine::GameObject* o, engine::Color color) {
  auto* ps = o->add<engine::ParticleSystem>();
  ps->playOnAwake = false;
  ps->looping = false;
  ps->duration = 1.5f;
  ps->startColor = color;
  ps->startLifetime = engine::MinMax{1.2f, 2.0f};
  ps->startSpeed = engine::MinMax{3, 6};
  ps->startSize = engine::MinMax{0.08f, 0.16f};
  ps->gravityModifier = 0.5f;
  // With no continuous rate, particles come only from the burst of 80 at time 0. The limit of 160
  // leaves room for a second burst while the first is still in the air.
  ps->rateOverTime = 0;
  ps->bursts.push_back({0, 80});
  ps->maxParticles = 160;
  ps->shapeAngle = 35;
  return ps;
}

}  // namespace

void buildRaceScene() {
  // Declared first, so it lives until the function returns and spans every component added and
  // every reference assigned below.
  engine::Runtime::ActivationBatch batch;

  engine::GameObject* world = make("RaceWorld", nullptr);
  engine::GameObject* sun = make("Sun", world->transform(), {0, 20, 0});
  sun->transform()->setEulerAngles({50, 330, 0});
  sun->add<engine::Light>()->intensity = 1.1f;
  engine::renderSettings().ambientSky = palette::skyHorizon;
  engine::renderSettings().ambientGround = palette::grass * 0.6f;

  // Track.
  engine::GameObject* mapObject = make("Map", world->transform());
  MapCtr* map = mapObject->add<MapCtr>();
  map->mapStart = make("mapStart", mapObject->transform(), {0, 0, 0});
  boxObject("startLine", map->mapStart->transform(), {0, 0.006f, 0}, {0.3f, 0.004f, 4.4f}, lit(palette::laneMark));
  // Covers x -12 to 0 and ends exactly where the first road segment begins.
  boxObject("startArea", map->mapStart->transform(), {-6, -0.05f, 0}, {12, 0.1f, 4.4f}, lit(palette::road));
  map->mapMid = buildSegment(mapObject->transform());
  // The end piece starts at x 10, the length of one segment. Banner, posts, finish line and
  // confetti are its children and move with it.
  engine::GameObject* end = make("mapEnd", mapObject->transform(), {10, 0, 0});
  boxObject("finishBanner", end->transform(), {0, 2.6f, 0}, {0.15f, 0.6f, 5.4f}, lit(palette::finishBanner));
  for (float z : {-2.7f, 2.7f}) boxObject("finishPost", end->transform(), {0, 1.3f, z}, {0.15f, 2.6f, 0.15f}, lit(palette::barrierWhite));
  // Twelve tiles of 0.366 cover about 4.39 of the 4.4 wide road, light for even k and dark for odd
  // k.
  for (int k = 0; k < 12; ++k)
    boxObject("finishLine", end->transform(), {0, 0.006f, -2.0f + float(k) * 0.366f}, {0.4f, 0.004f, 0.366f},
              lit(k % 2 ? palette::textDark : palette::barrierWhite));
  boxObject("finishArea", end->transform(), {10, -0.05f, 0}, {20, 0.1f, 4.4f}, lit(palette::road));
  map->mapEnd = end;
  engine::GameObject* endline = make("endlineVFX", end->transform(), {0, 1.5f, 0});
  engine::ParticleSystem* endlineVFX = confetti(endline, palette::finishBanner);

  // Racer templates, parked below the track out of view.
  engine::GameObject* creatorObject = make("RacerCreator", world->transform());
  RacerCreator* creator = creatorObject->add<RacerCreator>();
  engine::GameObject* riders = make("CharacterTemplate", world->transform(), {0, -100, 0});
  // Riders with looks 0, 1 and 2 stand at x 0, 3 and 6. The bikes below use the same spacing in a
  // row 10 units further along z, so the templates do not overlap.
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
  camera->setTag(engine::Camera::kMainTag);
  auto* cameraComponent = camera->add<engine::Camera>();
  cameraComponent->backgroundColor = palette::sky;
  cameraComponent->fieldOfView = 55;
  engine::GameObject* startCam = make("startCamTrans", playerObject->transform(), {3.5f, 1.4f, -3.2f});
  startCam->transform()->setLocalEulerAngles({8, 310, 0});
  engine::GameObject* raceCam = make("raceCamTrans", playerObject->transform(), {-3.2f, 2.2f, -2.6f});
  raceCam->transform()->setLocalEulerAngles({18, 50, 0});
  // The three arrays run in parallel: index i must mean the same place in the names, the player's
  // fields and the colours. The loop writes through the field pointers. Each effect object is left
  // inactive and does not play on awake, so it has to be activated and then played.
  const char* vfxNames[] = {"vfx_1st", "vfx_2nd", "vfx_3rd", "vfx_4th"};
  engine::Ref<engine::ParticleSystem>* vfxRefs[] = {&player->vfx_1st, &player->vfx_2nd, &player->vfx_3rd, &player->vfx_4th};
  const engine::Color vfxColors[] = {palette::finishBanner, palette::metal, palette::treeTrunk, palette::speed};
  for (int i = 0; i < 4; ++i) {
    engine::GameObject* vfx = make(vfxNames[i], playerObject->transform(), {0, 2, 0});
    *vfxRefs[i] = confetti(vfx, vfxColors[i]);
    vfx->setActive(false);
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
  // The hint starts hidden; its hand and text are still created below and are hidden along with
  // it.
  hint->setActive(false);
  make("hintHand", hint->transform());
  race_widgets::setLabelText(make("hintText", hint->transform()), "tap to pedal");
  UI_CountDownCtr* countdown = countPanel->add<UI_CountDownCtr>();
  countdown->TimeCountPanel = timeCount;
  countdown->countDownT = countLabel;
  countdown->HintPanel = hint;

  // The HUD has an outer panel and an inner rect. The component and its widgets sit on the rect,
  // and the director receives both objects separately.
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
  // Despite the field's name this is the inner rect; the outer panel goes to the director as
  // raceBarUIpanel.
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
  director->endlineVFX = endlineVFX;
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
  // The camera controller takes the mask's game object, whereas the director and the end panel
  // take its IconMaskCtr component.
  cam->iconMask = maskObject;
  // The countdown points back at the director, so this link can be set only once both exist.
  countdown->_raceMainCtr = director;
}
