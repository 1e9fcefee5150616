#include "game/screens/race/race_scene.h"

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/content/shell_kit.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/racer.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_cam_ctr.h"
#include "game/screens/race/race_main_ctr.h"
#include "game/screens/race/race_results.h"
#include "game/screens/race/race_ui.h"
#include "game/screens/race/racer_creator.h"
#include "game/screens/race/stamina_hint.h"
#include "game/shell/hint_ani.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/player_hud.h"
#include "game/shell/widgets.h"

namespace {

engine::GameObject* make(const char* name, engine::Transform* parent, engine::Vec3 local = {0, 0, 0}) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  return o;
}

std::shared_ptr<engine::Material> lit(engine::Color c) { return models::flatMaterial(c, "lit"); }

// Puts a box mesh on a new child object.
engine::GameObject* boxObject(const char* name, engine::Transform* parent, engine::Vec3 local, engine::Vec3 size,
                              const std::shared_ptr<engine::Material>& material) {
  engine::GameObject* o = make(name, parent, local);
  models::MeshBuilder m;
  m.box({0, 0, 0}, size);
  models::attachMesh(o, m.build(name), material);
  return o;
}

void addTree(models::MeshBuilder& m, engine::Vec3 at, float height) {
  m.setColor(palette::treeTrunk);
  m.tube(at, at + engine::Vec3(0, height * 0.45f, 0), 0.12f, 8);
  m.setColor(palette::treeLeaves);
  m.sphere(at + engine::Vec3(0, height * 0.7f, 0), {0.7f, height * 0.4f, 0.7f}, 12);
  m.sphere(at + engine::Vec3(0.25f, height * 0.55f, 0.2f), engine::Vec3(0.5f), 10);
}

// One 10-unit road segment starting at x0: the road, alternating lane strips with dashed
// markings between the four lanes, grass, crowd barriers and trees either side.
void addSegment(models::MeshBuilder& m, float x0) {
  const engine::Vec3 at(x0, 0, 0);
  m.setColor(palette::grass);
  m.box(at + engine::Vec3(5, -0.12f, 0), {10, 0.1f, 40});
  m.setColor(palette::road);
  m.box(at + engine::Vec3(5, -0.05f, 0), {10, 0.1f, 4.4f});
  m.setColor(palette::road * 1.12f);
  for (int lane = 1; lane < 4; lane += 2) m.box(at + engine::Vec3(5, 0.001f, -1.5f + float(lane)), {10, 0.002f, 0.96f});
  m.setColor(palette::laneMark);
  for (int line = 0; line < 3; ++line)
    for (int dash = 0; dash < 3; ++dash)
      m.box(at + engine::Vec3(1.6f + 3.3f * float(dash), 0.004f, -1.0f + float(line)), {1.6f, 0.004f, 0.06f});
  for (float z : {-2.15f, 2.15f}) m.box(at + engine::Vec3(5, 0.004f, z), {10, 0.004f, 0.08f});
  for (float z : {-2.7f, 2.7f})
    for (int k = 0; k < 5; ++k) {
      m.setColor(k % 2 ? palette::barrierWhite : palette::barrierRed);
      m.box(at + engine::Vec3(1 + 2.0f * float(k), 0.35f, z), {1.9f, 0.5f, 0.08f});
    }
  addTree(m, at + engine::Vec3(3, 0, -5.5f), 3.2f);
  addTree(m, at + engine::Vec3(8, 0, 6), 2.6f);
  addTree(m, at + engine::Vec3(6, 0, -8), 3.8f);
}

engine::GameObject* buildSegment(engine::Transform* parent) {
  static auto material = lit(engine::Color::white());
  engine::GameObject* seg = make("mapMid", parent);
  // The course's meshes never change: build them once per run, not on every race.
  static const std::shared_ptr<engine::Mesh> mesh = [] {
    models::MeshBuilder m;
    addSegment(m, 0);
    return m.build("trackSegment");
  }();
  models::attachMesh(seg, mesh, material);
  return seg;
}

// The finish: a chequered line across the road, an arch of two posts and a chequered banner,
// and the track dressed on for 120 units past the line, so the slow-motion finish plays over
// road, fences and trees rather than empty ground.
void buildFinish(engine::Transform* end) {
  static auto material = lit(engine::Color::white());
  static const std::shared_ptr<engine::Mesh> mesh = [] {
    constexpr float kRunOut = 120;
    models::MeshBuilder m;
    for (float x = 0; x < kRunOut; x += 10) addSegment(m, x);
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 12; ++k) {
        m.setColor((k + row) % 2 ? palette::textDark : palette::barrierWhite);
        m.box({-0.2f + 0.4f * float(row), 0.007f, -2.2f + float(k) * 0.4f + 0.2f}, {0.4f, 0.004f, 0.4f});
      }
    for (float z : {-2.9f, 2.9f}) {
      m.setColor(palette::barrierWhite);
      m.box({0, 1.6f, z}, {0.22f, 3.2f, 0.22f});
      m.setColor(palette::barrierRed);
      m.box({0, 0.2f, z}, {0.3f, 0.4f, 0.3f});
    }
    // The banner: a red board with a chequered band along its middle, seen from both sides.
    m.setColor(palette::barrierRed);
    m.box({0, 3.05f, 0}, {0.16f, 0.9f, 6.0f});
    for (int row = 0; row < 2; ++row)
      for (int k = 0; k < 20; ++k) {
        m.setColor((k + row) % 2 ? palette::textDark : palette::barrierWhite);
        m.box({0, 2.95f + 0.2f * float(row), -2.85f + 0.3f * float(k)}, {0.2f, 0.2f, 0.3f});
      }
    return m.build("finish");
  }();
  models::attachMesh(make("finishArch", end), mesh, material);
}

// A burst of coloured confetti, played by code: `count` pieces in each of `waves` bursts,
// 0.45 s apart.
engine::ParticleSystem* confetti(engine::GameObject* o, engine::Color color, int count = 80, int waves = 1) {
  auto* ps = o->add<engine::ParticleSystem>();
  std::vector<engine::ParticleBurst> bursts;
  for (int w = 0; w < waves; ++w) bursts.push_back({0.45f * float(w), count});
  ps->configure({.duration = 1.5f + 0.45f * float(waves - 1),
                 .looping = false,
                 .playOnAwake = false,
                 .startLifetime = {1.2f, 2.0f},
                 .startSpeed = {3, 6},
                 .startSize = {0.08f, 0.16f},
                 .startColor = color,
                 .gravityModifier = 0.5f,
                 .maxParticles = 2 * count * waves,
                 .rateOverTime = 0,
                 .bursts = bursts,
                 .shapeAngle = 35});
  return ps;
}

}  // namespace

void buildRaceScene() {
  engine::Runtime::ActivationBatch batch;

  engine::GameObject* world = make("RaceWorld", nullptr);
  engine::GameObject* sun = make("Sun", world->transform(), {0, 20, 0});
  sun->transform()->setEulerAngles({50, 330, 0});
  sun->add<engine::Light>()->intensity = 1.1f;
  engine::renderSettings().ambientSky = palette::skyHorizon;
  engine::renderSettings().ambientGround = palette::grass * 0.6f;

  // Ground under the whole course, so a swinging camera never looks past the world's edge.
  boxObject("ground", world->transform(), {200, -0.2f, 0}, {1000, 0.1f, 400}, lit(palette::grass * 0.95f));

  // Track.
  engine::GameObject* mapObject = make("Map", world->transform());
  MapCtr* map = mapObject->add<MapCtr>();
  map->mapStart = make("mapStart", mapObject->transform(), {0, 0, 0});
  boxObject("startLine", map->mapStart->transform(), {0, 0.006f, 0}, {0.3f, 0.004f, 4.4f}, lit(palette::laneMark));
  boxObject("startArea", map->mapStart->transform(), {-6, -0.05f, 0}, {12, 0.1f, 4.4f}, lit(palette::road));
  map->mapMid = buildSegment(mapObject->transform());
  engine::GameObject* end = make("mapEnd", mapObject->transform(), {10, 0, 0});
  buildFinish(end->transform());
  map->mapEnd = end;
  engine::GameObject* endline = make("endlineVFX", end->transform(), {0, 1.5f, 0});
  engine::ParticleSystem* endlineVFX = confetti(endline, palette::finishBanner);

  // Racer templates, parked below the track out of view.
  engine::GameObject* creatorObject = make("RacerCreator", world->transform());
  RacerCreator* creator = creatorObject->add<RacerCreator>();
  engine::GameObject* riders = make("CharacterTemplate", world->transform(), {0, -100, 0});
  for (int i = 0; i < 3; ++i)
    models::copyRider(i, riders->transform())->transform()->setLocalPosition({float(i) * 3, 0, 0});
  engine::GameObject* bikes = make("BikeTemplate", world->transform(), {0, -100, 10});
  for (int i = 0; i < models::kBikeCount; ++i) {
    BikeCtr* bike = models::buildBike(i, bikes->transform());
    bike->transform()->setLocalPosition({float(i) * 3, 0, 0});
    bike->gameObject()->add<PlayerBikeTexCtr>();
  }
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
  engine::GameObject* startCam = make("startCamTrans", playerObject->transform());
  engine::GameObject* raceCam = make("raceCamTrans", playerObject->transform());
  // A landscape screen sees the field from close beside the player; a portrait phone needs the
  // view from higher and further back, or the riders beside the player fall out of frame.
  auto* fit = camera->add<RaceCamFit>();
  fit->camera = cameraComponent;
  fit->startCamTrans = startCam->transform();
  fit->raceCamTrans = raceCam->transform();
  fit->startLandscape = {{3.5f, 1.4f, -3.2f}, {8, 310, 0}};
  fit->startPortrait = {{5.2f, 2.2f, -5.4f}, {12, 318, 0}};
  fit->raceLandscape = {{-3.2f, 2.2f, -2.6f}, {18, 50, 0}, 55};
  fit->racePortrait = {{-7.0f, 5.0f, -3.5f}, {28, 62, 0}, 55};
  // The results look back at the posed rider from ahead, with the rider in the lower part of
  // the frame below the results card.
  fit->resultsPortrait = {{4.4f, 1.3f, 2.6f}, {-9, 240, 0}, 55};
  fit->resultsLandscape = {{4.2f, 1.2f, 2.2f}, {-4, 250, 0}, 50};
  const char* vfxNames[] = {"vfx_1st", "vfx_2nd", "vfx_3rd", "vfx_4th"};
  engine::Ref<engine::ParticleSystem>* vfxRefs[] = {&player->vfx_1st, &player->vfx_2nd, &player->vfx_3rd,
                                                    &player->vfx_4th};
  // A win gets a show: three waves of gold with red, blue and white pieces among them; second
  // and third a single burst; a fourth place a small puff.
  const engine::Color vfxColors[] = {palette::finishBanner, palette::metal, palette::treeTrunk, palette::speed};
  const int vfxCounts[] = {120, 90, 70, 30};
  for (int i = 0; i < 4; ++i) {
    engine::GameObject* vfx = make(vfxNames[i], playerObject->transform(), {0, 2, 0});
    *vfxRefs[i] = confetti(vfx, vfxColors[i], vfxCounts[i], i == 0 ? 3 : 1);
    vfx->setActive(false);
  }
  {
    engine::GameObject* win = (*vfxRefs[0])->gameObject();
    int k = 0;
    for (engine::Color c : {palette::barrierRed, palette::accent, palette::barrierWhite})
      confetti(make("winPieces", win->transform(), {0.3f * float(k++ - 1), 0, 0}), c, 60, 3);
  }

  engine::GameObject* camObject = make("RaceCam", world->transform());
  RaceCamCtr* cam = camObject->add<RaceCamCtr>();
  cam->mainCam = camera->transform();
  cam->startCamTrans = startCam->transform();
  cam->raceCamTrans = raceCam->transform();

  // The transition mask sits in front of the camera and starts closed.
  engine::GameObject* maskObject = make("IconMask", camera->transform(), {0, 0, 0.5f});
  {
    // The sheet around the cut-out as four bars, and the fill that covers the view when closed.
    const auto bar = shell_kit::quadMesh(1, 1);
    const std::pair<engine::Vec3, engine::Vec3> bars[] = {{{0, 0.75f, 0}, {2.5f, 1, 1}},
                                                          {{0, -0.75f, 0}, {2.5f, 1, 1}},
                                                          {{-0.75f, 0, 0}, {1, 0.5f, 1}},
                                                          {{0.75f, 0, 0}, {1, 0.5f, 1}}};
    for (const auto& [at, scale] : bars)
      shell_kit::solid("sheet", maskObject->transform(), bar, palette::textDark, at, {0, 0, 0}, "unlit")
          ->transform()
          ->setLocalScale(scale);
  }
  IconMaskCtr* mask = maskObject->add<IconMaskCtr>();
  mask->cameraTrans = camera->transform();
  engine::GameObject* fill = shell_kit::solid("fillQuad", camera->transform(), shell_kit::quadMesh(4, 4),
                                              palette::textDark, {0, 0, 0.45f}, {0, 0, 0}, "unlit");
  fill->setActive(false);
  mask->fillQuad = fill;

  // UI on the portrait canvas.
  namespace kit = shell_kit;
  using engine::Vec2;
  engine::GameObject* canvas = kit::canvas("RaceCanvas", 1);

  engine::GameObject* countPanel = kit::node("CountDownPanel", canvas->transform(), {0.5f, 0.5f}, {0, 0}, {1080, 1920});
  // The digits stand high above the riders, large enough to read at a glance on a phone.
  engine::GameObject* timeCount =
      kit::node("TimeCountPanel", countPanel->transform(), {0.5f, 0.5f}, {0, 470}, {900, 520});
  engine::ui::Label* countLabel =
      kit::label("countDownT", timeCount->transform(), "", {0.5f, 0.5f}, {0, 0}, {900, 520}, 340, palette::text);
  countLabel->bold = true;
  countLabel->outlineWidth = 12;
  countLabel->outlineColor = palette::textDark;
  engine::GameObject* hint = kit::node("HintPanel", countPanel->transform(), {0.5f, 0}, {0, 420}, {700, 360});
  auto* hintGroup = hint->add<engine::ui::CanvasGroup>();
  hintGroup->blocksRaycasts = false;
  kit::panel("hintBack", hint->transform(), {0.5f, 0.5f}, {0, 0}, {640, 300}, palette::panel, 40);
  kit::label("hintText", hint->transform(), "tap to pedal", {0.5f, 0.5f}, {0, 90}, {600, 90}, 64, palette::text)->bold =
      true;
  engine::GameObject* hand = kit::node("hand", hint->transform(), {0.5f, 0.5f}, {0, -40}, {140, 140});
  hand->add<engine::ui::Image>()->setRounded(70, palette::panelLight);
  kit::panel("finger", hand->transform(), {0.5f, 1}, {0, 40}, {46, 110}, palette::panelLight, 23);
  auto* hintAni = hint->add<HintAni>();
  hintAni->hand = hand->transform();
  hint->setActive(false);
  UI_CountDownCtr* countdown = countPanel->add<UI_CountDownCtr>();
  countdown->TimeCountPanel = timeCount;
  countdown->countDownT = countLabel->gameObject();
  countdown->HintPanel = hint;

  // The player's gauges, anchored at the left edge (slid in from (-300, 0) at GO).
  engine::GameObject* hudPanel = kit::node("PlayerStatePanel", canvas->transform(), {0, 0.5f}, {0, 0}, {300, 1920});
  engine::GameObject* hudRect = kit::node("PlayerStateRect", hudPanel->transform(), {0, 0.5f}, {0, 0}, {300, 640});
  engine::ui::rectOf(hudRect)->setPivot({0, 0.5f});
  hudRect->add<engine::ui::Image>()->setRounded(36, palette::panel);
  UI_playerStateCtr* hud = hudRect->add<UI_playerStateCtr>();
  const char* names[3] = {"stamina", "speed", "effort"};
  const engine::Color colors[3] = {palette::stamina, palette::speed, palette::effort};
  engine::GameObject* sliders[3];
  engine::GameObject* captions[3];
  for (int i = 0; i < 3; ++i) {
    const float y = 60 - 130.0f * float(i);
    captions[i] = kit::label(names[i], hudRect->transform(), i == 0 ? "" : names[i], {0.5f, 0.5f}, {0, y + 40},
                             {260, 44}, 32, palette::text)
                      ->gameObject();
    engine::GameObject* track = kit::node(names[i], hudRect->transform(), {0.5f, 0.5f}, {0, y}, {240, 36});
    track->add<engine::ui::Image>()->setRounded(18, engine::Color(0, 0, 0, 0.35f));
    auto* slider = track->add<engine::ui::Slider>();
    slider->setInteractable(false);
    engine::GameObject* fill = kit::node("Fill", track->transform(), {0, 0.5f}, {0, 0}, {0, 36});
    fill->add<engine::ui::Image>()->setRounded(18, colors[i]);
    slider->fillRect = fill->component<engine::ui::RectTransform>();
    sliders[i] = track;
  }
  hud->StaminaSlider = sliders[0];
  hud->SpeedSlider = sliders[1];
  hud->ASlider = sliders[2];
  hud->staT = captions[0];
  hud->speedT = captions[1];
  hud->aT = captions[2];
  // Base size 72: the "<size=-60>" caption below the place comes out at 12 units.
  engine::ui::Label* pos =
      kit::label("posT", hudRect->transform(), "", {0.5f, 1}, {0, -70}, {280, 150}, 96, palette::text);
  pos->bold = true;
  pos->outlineWidth = 4;
  pos->outlineColor = palette::textDark;
  hud->posT = pos->gameObject();
  player->stateUI = hud;

  // The pacing hint beside the gauges: shown while the stamina is out in a player's early races.
  engine::ui::Label* hintLine = kit::label("staminaHint", canvas->transform(), StaminaHint::kText, {0.5f, 0.5f},
                                           {0, -330}, {860, 150}, 50, palette::text);
  hintLine->bold = true;
  hintLine->outlineWidth = 5;
  hintLine->outlineColor = palette::textDark;
  auto* staminaHint = hudRect->add<StaminaHint>();
  staminaHint->racer = playerRacer;
  staminaHint->hintLine = hintLine->gameObject();
  staminaHint->staminaGauge = sliders[0]->transform();

  // The race bar across the top (slid in from (0, 300) at GO).
  engine::GameObject* barPanel = kit::node("RaceBarPanel", canvas->transform(), {0.5f, 1}, {0, 0}, {1080, 300});
  engine::GameObject* barRect = kit::node("RaceBarRect", barPanel->transform(), {0.5f, 1}, {0, 0}, {1080, 260});
  engine::ui::rectOf(barRect)->setPivot({0.5f, 1});
  UI_RaceBarCtr* bar = barRect->add<UI_RaceBarCtr>();
  bar->raceBarPanel = barRect;
  engine::GameObject* track = kit::node("raceBar", barRect->transform(), {0.5f, 0.5f}, {0, -20}, {610, 30});
  track->add<engine::ui::Image>()->setRounded(15, engine::Color(0, 0, 0, 0.35f));
  auto* progress = track->add<engine::ui::Slider>();
  progress->setInteractable(false);
  engine::GameObject* progressFill = kit::node("Fill", track->transform(), {0, 0.5f}, {0, 0}, {0, 30});
  progressFill->add<engine::ui::Image>()->setRounded(15, palette::accent);
  progress->fillRect = progressFill->component<engine::ui::RectTransform>();
  // The flag sits clear of the bar's end, on the same line.
  engine::ui::Label* finish = kit::label("finishFlag", track->transform(), "<#ffae00>FINISH</color>", {1, 0.5f},
                                         {18, 0}, {150, 40}, 30, palette::text);
  engine::ui::rectOf(finish->gameObject())->setPivot({0, 0.5f});
  finish->bold = true;
  engine::GameObject* markers = kit::node("RacerMarkerContainer", track->transform(), {0.5f, 0.5f}, {0, 0}, {610, 30});
  // The player's marker has a layer of its own after the rivals' container, so the rivals'
  // dots (copied in at GO) never cover it.
  engine::GameObject* youLayer = kit::node("PlayerMarkerLayer", track->transform(), {0.5f, 0.5f}, {0, 0}, {610, 30});
  bar->raceBar = track;
  bar->RacerMarkerContainer = markers;
  engine::GameObject* aiMarker = kit::node("racerMarker", markers->transform(), {0.5f, 0.5f}, {0, 66}, {44, 44});
  aiMarker->add<engine::ui::Image>()->setRounded(22, palette::panelLight);
  engine::GameObject* youMarker = kit::node("playerMarker", youLayer->transform(), {0.5f, 0.5f}, {0, 66}, {60, 60});
  youMarker->add<engine::ui::Image>()->setRounded(30, palette::barrierRed);
  kit::label("you", youMarker->transform(), "YOU", {0.5f, 0.5f}, {0, 0}, {60, 60}, 20, palette::text)->bold = true;
  bar->racerMarker = aiMarker;
  bar->playerMarker = youMarker;

  // The results panel.
  engine::GameObject* endPanel = kit::node("GameEndPanel", canvas->transform(), {0.5f, 0.5f}, {0, 0}, {1080, 1920});
  endPanel->add<engine::ui::Image>()->color = engine::Color(0, 0, 0, 0.2f);
  UI_GameEndCtr* gameEnd = endPanel->add<UI_GameEndCtr>();
  // The card keeps to the upper half; the posed rider stands in view below it.
  kit::panel("card", endPanel->transform(), {0.5f, 0.5f}, {0, 430}, {820, 820}, palette::panelLight, 60);
  engine::ui::Label* top =
      kit::label("topT", endPanel->transform(), "", {0.5f, 0.5f}, {0, 655}, {760, 340}, 150, palette::accent);
  top->bold = true;
  top->outlineWidth = 5;
  top->outlineColor = palette::textDark;
  kit::label("prizeCaption", endPanel->transform(), "prize", {0.5f, 0.5f}, {0, 430}, {600, 60}, 46, palette::textDark);
  engine::ui::Label* money =
      kit::label("moneyValueT", endPanel->transform(), "", {0.5f, 0.5f}, {0, 330}, {700, 130}, 110, palette::accent);
  money->bold = true;
  engine::ui::Button* endButton = kit::button("endBtn", endPanel->transform(),
                                              {.caption = "Collect",
                                               .anchor = {0.5f, 0.5f},
                                               .pos = {0, 135},
                                               .size = {520, 160},
                                               .color = palette::button,
                                               .fontSize = 64,
                                               .owner = gameEnd,
                                               .onClick = [gameEnd] { gameEnd->OnEndBtn(); }});
  gameEnd->gameEndUIpanel = endPanel;
  fit->resultsPanel = endPanel;
  gameEnd->topT = top->gameObject();
  gameEnd->moneyValueT = money->gameObject();
  gameEnd->endBtn = endButton->gameObject();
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
  cam->iconMask = maskObject;
  countdown->onGo = [d = engine::Ref<RaceMainCtr>(director)] {
    if (d) d->GameStart();
  };
}

void setupRaceScreen() { race_results::registerReport(); }
