#include "game/screens/race/race_scene.h"

#include <string_view>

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
#include "game/screens/race/race_watch.h"
#include "game/screens/race/racer_creator.h"
#include "game/screens/race/stamina_hint.h"
#include "game/shell/hint_ani.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/player_hud.h"
#include "game/shell/widgets.h"

namespace {

namespace kit = shell_kit;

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
  // The long pieces reach a little into the next segment, so no seam opens at the join.
  constexpr float kLength = 10.06f;
  m.setColor(palette::grass);
  m.box(at + engine::Vec3(5, -0.12f, 0), {kLength, 0.1f, 40});
  m.setColor(palette::road);
  m.box(at + engine::Vec3(5, -0.05f, 0), {kLength, 0.1f, 4.4f});
  m.setColor(palette::road * 1.12f);
  for (int lane = 1; lane < 4; lane += 2)
    m.box(at + engine::Vec3(5, 0.001f, -1.5f + float(lane)), {kLength, 0.002f, 0.96f});
  m.setColor(palette::laneMark);
  for (int line = 0; line < 3; ++line)
    for (int dash = 0; dash < 3; ++dash)
      m.box(at + engine::Vec3(1.6f + 3.3f * float(dash), 0.004f, -1.0f + float(line)), {1.6f, 0.004f, 0.06f});
  for (float z : {-2.15f, 2.15f}) m.box(at + engine::Vec3(5, 0.004f, z), {kLength, 0.004f, 0.08f});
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

// Letters of a 5 x 7 block font, drawn as boxes on the plane x = at.x: `dirZ` (+1 or -1) is
// the way the text reads along z, `cell` the size of one block. Only the letters used here.
void addBlockText(models::MeshBuilder& m, std::string_view text, engine::Vec3 at, float dirZ, float cell) {
  struct Glyph {
    char c;
    const char* rows[7];
  };
  static constexpr Glyph kGlyphs[] = {
      {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
      {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
      {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
      {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
      {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  };
  const float width = (6.0f * float(text.size()) - 1) * cell;
  float z = at.z - dirZ * width * 0.5f;
  for (char c : text) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != c) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g.rows[row][col] == '#')
            m.box({at.x, at.y + (3 - float(row)) * cell, z + dirZ * (float(col) + 0.5f) * cell}, {0.02f, cell, cell});
    }
    z += dirZ * 6 * cell;
  }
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
    return m.build("finish");
  }();
  models::attachMesh(make("finishArch", end), mesh, material);
  // The banner is unlit so it reads the same in sun or shade: a red board edged with a
  // chequered band, "FINISH" in white on both faces.
  static auto bannerMaterial = models::flatMaterial(engine::Color::white(), "unlit");
  static const std::shared_ptr<engine::Mesh> banner = [] {
    models::MeshBuilder m;
    m.setColor(palette::barrierRed);
    m.box({0, 3.05f, 0}, {0.16f, 0.9f, 6.0f});
    for (float y : {2.66f, 3.44f})
      for (int k = 0; k < 50; ++k) {
        m.setColor((k + (y > 3 ? 1 : 0)) % 2 ? palette::textDark : palette::barrierWhite);
        m.box({0, y, -2.94f + 0.12f * float(k)}, {0.18f, 0.12f, 0.12f});
      }
    m.setColor(palette::barrierWhite);
    // Read left to right from either side: toward -z on the -x face, toward +z on the +x face.
    for (float side : {-1.0f, 1.0f}) addBlockText(m, "FINISH", {side * 0.09f, 3.05f, 0}, side, 0.085f);
    return m.build("finishBanner");
  }();
  models::attachMesh(make("finishBanner", end), banner, bannerMaterial);
}

// `count` pieces in each of `waves` bursts, 0.45 s apart, and how long that takes.
std::vector<engine::ParticleBurst> waveBursts(int count, int waves) {
  std::vector<engine::ParticleBurst> bursts;
  for (int w = 0; w < waves; ++w) bursts.push_back({0.45f * float(w), count});
  return bursts;
}
float waveDuration(int waves) { return 1.5f + 0.45f * float(waves - 1); }

// A burst of coloured confetti, played by code: `count` pieces in each of `waves` bursts.
engine::ParticleSystem* confetti(engine::GameObject* o, engine::Color color, int count = 80, int waves = 1) {
  auto* ps = o->add<engine::ParticleSystem>();
  ps->configure({.duration = waveDuration(waves),
                 .looping = false,
                 .playOnAwake = false,
                 .startLifetime = {1.2f, 2.0f},
                 .startSpeed = {3, 6},
                 .startSize = {0.08f, 0.16f},
                 .startColor = color,
                 .gravityModifier = 0.5f,
                 .maxParticles = 2 * count * waves,
                 .rateOverTime = 0,
                 .bursts = waveBursts(count, waves),
                 .shapeAngle = 35});
  return ps;
}

// Confetti for a win: flat pieces of one colour, thrown up from a wide cloud above the rider,
// that spin, flip and flutter down across the whole view.
engine::ParticleSystem* celebration(engine::GameObject* o, engine::Color color, int count, int waves) {
  static const auto material = [] {
    auto m = std::make_shared<engine::Material>("particle");
    m->blend = engine::BlendMode::Alpha;
    m->cull = engine::CullMode::Off;
    auto solid = std::make_shared<engine::Texture>(4, 4, engine::TextureFormat::RGBA8);
    solid->fill(engine::Color::white());  // hard-edged paper, not a soft glow
    solid->apply();
    m->setMainTexture(solid);
    return m;
  }();
  auto* ps = o->add<engine::ParticleSystem>();
  ps->configure({.duration = waveDuration(waves),
                 .looping = false,
                 .playOnAwake = false,
                 .startLifetime = {3.0f, 4.5f},
                 .startSpeed = {1.0f, 2.5f},
                 .startSize = {0.07f, 0.12f},
                 .startRotation = {0, 360},
                 .rotationSpeed = {-280, 280},
                 .flipSpeed = {0.8f, 2.4f},
                 .aspect = 0.55f,
                 .startColor = color,
                 .gravityModifier = 0.08f,
                 .maxParticles = count * waves,
                 .rateOverTime = 0,
                 .bursts = waveBursts(count, waves),
                 .shape = engine::ParticleShape::Sphere,
                 .shapeRadius = 2.2f,
                 .material = material});
  return ps;
}

// A read-only slider: a dark rounded track of `size` at `pos` and a rounded fill of `color`.
engine::GameObject* gaugeSlider(const char* name, engine::Transform* parent, engine::Vec2 pos, engine::Vec2 size,
                                engine::Color color) {
  engine::GameObject* track = kit::node(name, parent, {0.5f, 0.5f}, pos, size);
  track->add<engine::ui::Image>()->setRounded(size.y / 2, engine::Color(0, 0, 0, 0.35f));
  auto* slider = track->add<engine::ui::Slider>();
  slider->setInteractable(false);
  engine::GameObject* fill = kit::node("Fill", track->transform(), {0, 0.5f}, {0, 0}, {0, size.y});
  fill->add<engine::ui::Image>()->setRounded(size.y / 2, color);
  slider->fillRect = fill->component<engine::ui::RectTransform>();
  return track;
}

// ---- the parts, in the order the scene makes them ----------------------------------------------

// Sun, ambient light and the ground under the whole course, so a swinging camera never looks
// past the world's edge.
engine::GameObject* raceWorld() {
  engine::GameObject* world = make("RaceWorld", nullptr);
  engine::GameObject* sun = make("Sun", world->transform(), {0, 20, 0});
  sun->transform()->setEulerAngles({50, 330, 0});
  sun->add<engine::Light>()->intensity = 0.85f;
  engine::renderSettings().ambientSky = palette::skyHorizon * 0.55f;
  engine::renderSettings().ambientGround = palette::grass * 0.45f;
  boxObject("ground", world->transform(), {200, -0.2f, 0}, {1000, 0.1f, 400}, lit(palette::grass * 0.95f));
  return world;
}

struct Track {
  MapCtr* map;
  engine::ParticleSystem* endlineVFX;
};

Track track(engine::Transform* world) {
  engine::GameObject* mapObject = make("Map", world);
  MapCtr* map = mapObject->add<MapCtr>();
  map->mapStart = make("mapStart", mapObject->transform(), {0, 0, 0});
  boxObject("startLine", map->mapStart->transform(), {0, 0.006f, 0}, {0.3f, 0.004f, 4.4f}, lit(palette::laneMark));
  boxObject("startArea", map->mapStart->transform(), {-6, -0.05f, 0}, {12, 0.1f, 4.4f}, lit(palette::road));
  map->mapMid = buildSegment(mapObject->transform());
  engine::GameObject* end = make("mapEnd", mapObject->transform(), {10, 0, 0});
  buildFinish(end->transform());
  map->mapEnd = end;
  engine::GameObject* endline = make("endlineVFX", end->transform(), {0, 1.5f, 0});
  return {map, confetti(endline, palette::finishBanner)};
}

// The racer creator with its rider and bike templates, parked below the track out of view.
RacerCreator* racerTemplates(engine::Transform* world) {
  RacerCreator* creator = make("RacerCreator", world)->add<RacerCreator>();
  engine::GameObject* riders = make("CharacterTemplate", world, {0, -100, 0});
  for (int i = 0; i < 3; ++i)
    models::copyRider(i, riders->transform())->transform()->setLocalPosition({float(i) * 3, 0, 0});
  engine::GameObject* bikes = make("BikeTemplate", world, {0, -100, 10});
  for (int i = 0; i < models::kBikeCount; ++i) {
    BikeCtr* bike = models::buildBike(i, bikes->transform());
    bike->transform()->setLocalPosition({float(i) * 3, 0, 0});
    bike->gameObject()->add<PlayerBikeTexCtr>();
  }
  creator->CharacterTemplate = riders->transform();
  creator->BikeTemplate = bikes->transform();
  return creator;
}

struct PlayerRig {
  engine::GameObject* object;
  Racer* racer;
  PlayerCtr* player;
  engine::GameObject* camera;
  RaceCamFit* fit;
  engine::GameObject* startCam;
  engine::GameObject* raceCam;
};

// The player's racer carries the camera and both camera markers.
PlayerRig playerRig(engine::Transform* world, RacerCreator* creator, const RaceSceneDef& def) {
  PlayerRig rig{};
  rig.object = make("PlayerRacer", world);
  rig.racer = rig.object->add<Racer>();
  rig.player = rig.object->add<PlayerCtr>();
  rig.player->_racer = rig.racer;
  creator->playerRacer = rig.racer;
  rig.camera = make("Main Camera", rig.object->transform());
  rig.camera->setTag(engine::Camera::kMainTag);
  auto* cameraComponent = rig.camera->add<engine::Camera>();
  cameraComponent->backgroundColor = palette::sky;
  cameraComponent->fieldOfView = def.fieldOfView;
  rig.startCam = make("startCamTrans", rig.object->transform());
  rig.raceCam = make("raceCamTrans", rig.object->transform());
  rig.fit = rig.camera->add<RaceCamFit>();
  rig.fit->camera = cameraComponent;
  rig.fit->startCamTrans = rig.startCam->transform();
  rig.fit->raceCamTrans = rig.raceCam->transform();
  rig.fit->startLandscape = def.startLandscape;
  rig.fit->startPortrait = def.startPortrait;
  rig.fit->raceLandscape = def.raceLandscape;
  rig.fit->racePortrait = def.racePortrait;
  rig.fit->resultsPortrait = def.resultsPortrait;
  rig.fit->resultsLandscape = def.resultsLandscape;
  return rig;
}

// The results effect of each place, hidden until the player's results pose; the win's effect
// carries extra pieces of other colours.
void placeEffects(const PlayerRig& rig, const RaceSceneDef& def) {
  const char* names[] = {"vfx_1st", "vfx_2nd", "vfx_3rd", "vfx_4th"};
  engine::Ref<engine::ParticleSystem>* refs[] = {&rig.player->vfx_1st, &rig.player->vfx_2nd, &rig.player->vfx_3rd,
                                                 &rig.player->vfx_4th};
  for (size_t i = 0; i < 4; ++i) {
    // The win's cloud sits higher, so its pieces fall through the whole view.
    engine::GameObject* vfx = make(names[i], rig.object->transform(), {0, i == 0 ? 3.2f : 2.0f, 0});
    const RaceSceneDef::Confetti& c = def.placeEffects[i];
    *refs[i] = i == 0 ? celebration(vfx, c.color, c.count, c.waves) : confetti(vfx, c.color, c.count, c.waves);
    vfx->setActive(false);
  }
  engine::GameObject* win = rig.player->vfx_1st->gameObject();
  int k = 0;
  for (engine::Color c : def.winPieces)
    celebration(make("winPieces", win->transform(), {0.3f * float(k++ - 1), 0, 0}), c, def.placeEffects[0].count,
                def.placeEffects[0].waves);
}

RaceCamCtr* raceCam(engine::Transform* world, const PlayerRig& rig) {
  RaceCamCtr* cam = make("RaceCam", world)->add<RaceCamCtr>();
  cam->mainCam = rig.camera->transform();
  cam->startCamTrans = rig.startCam->transform();
  cam->raceCamTrans = rig.raceCam->transform();
  return cam;
}

// The transition mask sits in front of the camera and starts closed: the sheet around the
// cut-out as four bars, and the fill that covers the view when closed.
IconMaskCtr* transitionMask(engine::Transform* camera) {
  engine::GameObject* maskObject = make("IconMask", camera, {0, 0, 0.5f});
  const auto bar = shell_kit::quadMesh(1, 1);
  const std::pair<engine::Vec3, engine::Vec3> bars[] = {{{0, 0.75f, 0}, {2.5f, 1, 1}},
                                                        {{0, -0.75f, 0}, {2.5f, 1, 1}},
                                                        {{-0.75f, 0, 0}, {1, 0.5f, 1}},
                                                        {{0.75f, 0, 0}, {1, 0.5f, 1}}};
  for (const auto& [at, scale] : bars)
    shell_kit::solid("sheet", maskObject->transform(), bar, palette::textDark, at, {0, 0, 0}, "unlit")
        ->transform()
        ->setLocalScale(scale);
  IconMaskCtr* mask = maskObject->add<IconMaskCtr>();
  mask->cameraTrans = camera;
  engine::GameObject* fill = shell_kit::solid("fillQuad", camera, shell_kit::quadMesh(4, 4), palette::textDark,
                                              {0, 0, 0.45f}, {0, 0, 0}, "unlit");
  fill->setActive(false);
  mask->fillQuad = fill;
  return mask;
}

// A bold label with a dark outline.
engine::ui::Label* outlined(const char* name, engine::Transform* parent, const kit::LabelDef& def, float outline) {
  engine::ui::Label* l = kit::label(name, parent, def);
  l->bold = true;
  l->outlineWidth = outline;
  l->outlineColor = palette::textDark;
  return l;
}

// The countdown digits, standing high above the riders, and the "tap to pedal" hint below.
UI_CountDownCtr* countdownUi(engine::Transform* canvas) {
  engine::GameObject* panel = kit::node("CountDownPanel", canvas, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
  engine::GameObject* timeCount = kit::node("TimeCountPanel", panel->transform(), {0.5f, 0.5f}, {0, 470}, {900, 520});
  engine::ui::Label* digits =
      outlined("countDownT", timeCount->transform(), {.size = {900, 520}, .fontSize = 340, .color = palette::text}, 12);
  engine::GameObject* hint = kit::node("HintPanel", panel->transform(), {0.5f, 0}, {0, 420}, {700, 360});
  hint->add<engine::ui::CanvasGroup>()->blocksRaycasts = false;
  kit::panel("hintBack", hint->transform(), {.size = {640, 300}, .color = palette::panel, .radius = 40});
  kit::label("hintText", hint->transform(),
             {.text = "tap to pedal", .pos = {0, 90}, .size = {600, 90}, .fontSize = 64, .color = palette::text});
  engine::GameObject* hand = kit::node("hand", hint->transform(), {0.5f, 0.5f}, {0, -40}, {140, 140});
  hand->add<engine::ui::Image>()->setRounded(70, palette::panelLight);
  kit::panel("finger", hand->transform(),
             {.anchor = {0.5f, 1}, .pos = {0, 40}, .size = {46, 110}, .color = palette::panelLight, .radius = 23});
  hint->add<HintAni>()->hand = hand->transform();
  hint->setActive(false);
  UI_CountDownCtr* countdown = panel->add<UI_CountDownCtr>();
  countdown->TimeCountPanel = timeCount;
  countdown->countDownT = digits->gameObject();
  countdown->HintPanel = hint;
  return countdown;
}

struct Gauges {
  engine::GameObject* panel;
  engine::GameObject* rect;
  UI_playerStateCtr* hud;
};

// The player's gauges, anchored at the left edge (slid in from (-300, 0) at GO), with the
// pacing hint beside them: shown while the stamina is out in a player's early races.
Gauges gauges(engine::Transform* canvas, const PlayerRig& rig) {
  Gauges g{};
  g.panel = kit::node("PlayerStatePanel", canvas, {0, 0.5f}, {0, 0}, {300, 1920});
  g.rect = kit::node("PlayerStateRect", g.panel->transform(), {0, 0.5f}, {0, 0}, {300, 640});
  engine::ui::rectOf(g.rect)->setPivot({0, 0.5f});
  g.rect->add<engine::ui::Image>()->setRounded(36, palette::panel);
  g.hud = g.rect->add<UI_playerStateCtr>();
  const char* names[3] = {"stamina", "speed", "effort"};
  const engine::Color colors[3] = {palette::stamina, palette::speed, palette::effort};
  engine::GameObject* sliders[3];
  engine::GameObject* captions[3];
  for (int i = 0; i < 3; ++i) {
    const float y = 60 - 130.0f * float(i);
    captions[i] = kit::label(names[i], g.rect->transform(),
                             {.text = i == 0 ? "" : names[i],
                              .pos = {0, y + 40},
                              .size = {260, 44},
                              .fontSize = 32,
                              .color = palette::text})
                      ->gameObject();
    sliders[i] = gaugeSlider(names[i], g.rect->transform(), {0, y}, {240, 36}, colors[i]);
  }
  g.hud->StaminaSlider = sliders[0];
  g.hud->SpeedSlider = sliders[1];
  g.hud->ASlider = sliders[2];
  g.hud->staT = captions[0];
  g.hud->speedT = captions[1];
  g.hud->aT = captions[2];
  // Base size 72: the "<size=-60>" caption below the place comes out at 12 units.
  g.hud->posT =
      outlined("posT", g.rect->transform(),
               {.anchor = {0.5f, 1}, .pos = {0, -70}, .size = {280, 150}, .fontSize = 96, .color = palette::text}, 4)
          ->gameObject();
  rig.player->stateUI = g.hud;
  engine::ui::Label* hintLine = outlined(
      "staminaHint", canvas,
      {.text = StaminaHint::kText, .pos = {0, -330}, .size = {860, 150}, .fontSize = 50, .color = palette::text}, 5);
  auto* staminaHint = g.rect->add<StaminaHint>();
  staminaHint->racer = rig.racer;
  staminaHint->hintLine = hintLine->gameObject();
  staminaHint->staminaGauge = sliders[0]->transform();
  staminaHint->cueLabel = outlined("staminaCue", g.rect->transform(),
                                   {.pos = {235, 60}, .size = {170, 64}, .fontSize = 46, .color = palette::text}, 4);
  return g;
}

struct RaceBar {
  engine::GameObject* panel;
  engine::GameObject* rect;
  UI_RaceBarCtr* bar;
};

// The race bar across the top (slid in from (0, 300) at GO): progress, the finish flag clear of
// the bar's end, the rivals' dots and the player's marker on a layer of its own after the
// rivals' container, so the rivals' dots (copied in at GO) never cover it.
RaceBar raceBar(engine::Transform* canvas) {
  RaceBar r{};
  r.panel = kit::node("RaceBarPanel", canvas, {0.5f, 1}, {0, 0}, {1080, 300});
  r.rect = kit::node("RaceBarRect", r.panel->transform(), {0.5f, 1}, {0, 0}, {1080, 260});
  engine::ui::rectOf(r.rect)->setPivot({0.5f, 1});
  r.bar = r.rect->add<UI_RaceBarCtr>();
  r.bar->raceBarPanel = r.rect;
  engine::GameObject* track = gaugeSlider("raceBar", r.rect->transform(), {0, -20}, {610, 30}, palette::accent);
  engine::ui::Label* finish = kit::label("finishFlag", track->transform(),
                                         {.text = "<#ffae00>FINISH</color>",
                                          .anchor = {1, 0.5f},
                                          .pos = {18, 0},
                                          .size = {150, 40},
                                          .fontSize = 30,
                                          .color = palette::text});
  engine::ui::rectOf(finish->gameObject())->setPivot({0, 0.5f});
  engine::GameObject* markers = kit::node("RacerMarkerContainer", track->transform(), {0.5f, 0.5f}, {0, 0}, {610, 30});
  engine::GameObject* youLayer = kit::node("PlayerMarkerLayer", track->transform(), {0.5f, 0.5f}, {0, 0}, {610, 30});
  r.bar->raceBar = track;
  r.bar->RacerMarkerContainer = markers;
  engine::GameObject* aiMarker = kit::node("racerMarker", markers->transform(), {0.5f, 0.5f}, {0, 66}, {44, 44});
  aiMarker->add<engine::ui::Image>()->setRounded(22, palette::panelLight);
  engine::GameObject* youMarker = kit::node("playerMarker", youLayer->transform(), {0.5f, 0.5f}, {0, 66}, {60, 60});
  youMarker->add<engine::ui::Image>()->setRounded(30, palette::barrierRed);
  kit::label("you", youMarker->transform(), {.text = "YOU", .size = {60, 60}, .fontSize = 20, .color = palette::text});
  r.bar->racerMarker = aiMarker;
  r.bar->playerMarker = youMarker;
  return r;
}

// The results panel: the card keeps to the upper half; the posed rider stands in view below it.
UI_GameEndCtr* resultsPanel(engine::Transform* canvas, RaceCamFit* fit, IconMaskCtr* mask) {
  // The dimming covers the whole screen whatever its shape; the card and its lines sit in the
  // 1080 x 1920 layout in the middle of it.
  engine::GameObject* panel = kit::node("GameEndPanel", canvas, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
  engine::ui::rectOf(panel)->stretch();
  panel->add<engine::ui::Image>()->color = engine::Color(0, 0, 0, 0.2f);
  UI_GameEndCtr* gameEnd = panel->add<UI_GameEndCtr>();
  engine::Transform* layout = kit::node("layout", panel->transform(), {0.5f, 0.5f}, {0, 0}, {1080, 1920})->transform();
  kit::panel("card", layout, {.pos = {0, 430}, .size = {820, 820}, .color = palette::panelLight, .radius = 60});
  engine::ui::Label* top =
      outlined("topT", layout, {.pos = {0, 655}, .size = {760, 340}, .fontSize = 150, .color = palette::accent}, 5);
  kit::label("prizeCaption", layout,
             {.text = "prize", .pos = {0, 430}, .size = {600, 60}, .fontSize = 46, .color = palette::textDark});
  engine::ui::Label* money = kit::label(
      "moneyValueT", layout, {.pos = {0, 330}, .size = {700, 130}, .fontSize = 110, .color = palette::accent});
  engine::ui::Button* endButton = kit::button("endBtn", layout,
                                              {.caption = "Collect",
                                               .pos = {0, 135},
                                               .size = {520, 160},
                                               .color = palette::button,
                                               .fontSize = 64,
                                               .owner = gameEnd,
                                               .onClick = [gameEnd] { gameEnd->OnEndBtn(); }});
  gameEnd->gameEndUIpanel = panel;
  fit->resultsPanel = panel;
  gameEnd->topT = top->gameObject();
  gameEnd->moneyValueT = money->gameObject();
  gameEnd->endBtn = endButton->gameObject();
  gameEnd->iconMask = mask;
  return gameEnd;
}

// For a player left behind: the leader's picture in the top corner (a second camera drawing
// into that corner, under a thin frame and its caption) and the SKIP button, both hidden until
// needed.
RaceWatch* raceWatch(engine::Transform* world, engine::Transform* canvas) {
  constexpr engine::Vec2 kMin{0.55f, 0.6f}, kMax{0.96f, 0.82f};  // screen fractions
  engine::GameObject* camObject = make("LeaderCam", world);
  auto* cam = camObject->add<engine::Camera>();
  cam->backgroundColor = palette::sky;
  cam->fieldOfView = 38;
  cam->depth = 1;
  cam->rect = {kMin.x, kMin.y, kMax.x - kMin.x, kMax.y - kMin.y};
  cam->setEnabled(false);
  auto* watch = camObject->add<RaceWatch>();
  watch->camera = cam;

  engine::GameObject* frame = kit::node("leaderFrame", canvas, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* rect = engine::ui::rectOf(frame);
  rect->setAnchors(kMin, kMax);
  rect->setSizeDelta({0, 0});
  rect->setAnchoredPosition({0, 0});
  const engine::Vec2 edges[4][2] = {{{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, {{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}};
  for (const auto& edge : edges) {
    engine::GameObject* bar = kit::node("edge", frame->transform(), edge[0], {0, 0}, {8, 8});
    auto* r = engine::ui::rectOf(bar);
    r->setAnchors(edge[0], edge[1]);
    r->setSizeDelta({8, 8});
    r->setAnchoredPosition({0, 0});
    bar->add<engine::ui::Image>()->setRounded(4, palette::text);
  }
  engine::GameObject* captionAt = kit::node("captionAt", frame->transform(), {0.5f, 0}, {0, 0}, {0, 0});
  watch->caption = outlined(
      "leaderT", captionAt->transform(),
      {.text = RaceWatch::GapText(0), .pos = {0, -44}, .size = {440, 70}, .fontSize = 46, .color = palette::text}, 4);
  frame->setActive(false);
  watch->frame = frame;

  auto* skip = kit::button("skipBtn", canvas,
                           {.caption = "SKIP >>",
                            .anchor = {0.5f, 0},
                            .pos = {0, 230},
                            .size = {460, 140},
                            .color = palette::speed,
                            .fontSize = 64,
                            .owner = watch,
                            .onClick = [watch] { watch->Skip(); }});
  skip->gameObject()->setActive(false);
  watch->skipButton = skip->gameObject();
  return watch;
}

}  // namespace

void buildRaceSceneWith(const RaceSceneDef& def) {
  engine::Runtime::ActivationBatch batch;
  engine::GameObject* world = raceWorld();
  const Track course = track(world->transform());
  RacerCreator* creator = racerTemplates(world->transform());
  const PlayerRig rig = playerRig(world->transform(), creator, def);
  placeEffects(rig, def);
  RaceCamCtr* cam = raceCam(world->transform(), rig);
  IconMaskCtr* mask = transitionMask(rig.camera->transform());

  engine::Transform* canvas = kit::canvas("RaceCanvas", 1)->transform();
  UI_CountDownCtr* countdown = countdownUi(canvas);
  const Gauges hud = gauges(canvas, rig);
  const RaceBar bar = raceBar(canvas);
  UI_GameEndCtr* gameEnd = resultsPanel(canvas, rig.fit, mask);

  RaceMainCtr* director = make("RaceMainCtr", world->transform())->add<RaceMainCtr>();
  director->endlineVFX = course.endlineVFX;
  director->_racerCreator = creator;
  director->_mapCtr = course.map;
  director->_playerCtr = rig.player;
  director->_camCtr = cam;
  director->countDownUI = countdown;
  director->playerStateUI = hud.hud;
  director->raceBarUI = bar.bar;
  director->gameEndUI = gameEnd;
  director->countDownUIpanel = countdown->gameObject();
  director->playerStateUIpanel = hud.panel;
  director->raceBarUIpanel = bar.panel;
  director->gameEndUIpanel = gameEnd->gameObject();
  director->playerStateUIRectTrans = hud.rect;
  director->raceBarUIRectTrans = bar.rect;
  director->iconMask = mask;
  director->watch = raceWatch(world->transform(), canvas);
  cam->iconMask = mask->gameObject();
  countdown->onGo = [d = engine::Ref<RaceMainCtr>(director)] {
    if (d) d->GameStart();
  };
}

void buildRaceScene() { buildRaceSceneWith(RaceSceneDef{}); }

void setupRaceScreen() { race_results::registerReport(); }
