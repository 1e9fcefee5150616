/*
 * Builds the exercise room entirely in code, from meshes and UI nodes to the references that
 * connect them. buildRoomSceneWith creates the world, camera and mask first, then the two
 * controllers, then the rider and the canvas, because the later builders write into the
 * controllers they are given. Each UI builder creates its nodes and stores the ones the room must
 * drive at run time in RoomMainCtr, or returns them to be stored. Scenery is only placed and is
 * not referred to again. Objects that must wait for an event, such as the race lock and the money
 * popup, are left inactive here.
 */
#include "game/screens/room/room_scene.h"

#include <algorithm>

#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/ui/ui.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/content/scene_parts.h"
#include "game/content/shell_kit.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/racer.h"
#include "game/screens/room/room_main_ctr.h"
#include "game/shell/camera_fit.h"
#include "game/shell/game_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/player_hud.h"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;
namespace kit = shell_kit;
using scene_parts::burst;
using scene_parts::empty;
using scene_parts::kBottom;
using scene_parts::kCentre;
using scene_parts::kTop;
using scene_parts::outward;

namespace {

IconMaskCtr* mask(engine::Transform* camera) {
  GameObject* m = empty("IconMask", camera, {0, 0, 0.5f});
  // The sheet with its rounded cut-out, drawn as four bars around the hole plus the fill.
  Color sheet = palette::textDark;
  auto bar = kit::quadMesh(1, 1);
  kit::solid("sheetTop", m->transform(), bar, sheet, {0, 0.75f, 0}, {0, 0, 0}, "unlit")
      ->transform()
      ->setLocalScale({2.5f, 1, 1});
  kit::solid("sheetBottom", m->transform(), bar, sheet, {0, -0.75f, 0}, {0, 0, 0}, "unlit")
      ->transform()
      ->setLocalScale({2.5f, 1, 1});
  kit::solid("sheetLeft", m->transform(), bar, sheet, {-0.75f, 0, 0}, {0, 0, 0}, "unlit")
      ->transform()
      ->setLocalScale({1, 0.5f, 1});
  kit::solid("sheetRight", m->transform(), bar, sheet, {0.75f, 0, 0}, {0, 0, 0}, "unlit")
      ->transform()
      ->setLocalScale({1, 0.5f, 1});
  auto* ctr = m->add<IconMaskCtr>();
  ctr->cameraTrans = camera;
  // The fill hangs on the camera rather than on the mask object, so moving or scaling the mask
  // leaves it alone. At 0.45 it lies just in front of the sheet at 0.5.
  GameObject* fill = kit::solid("fillQuad", camera, kit::quadMesh(4, 4), sheet, {0, 0, 0.45f}, {0, 0, 0}, "unlit");
  fill->setActive(false);
  ctr->fillQuad = fill;
  return ctr;
}

// A slider of the gauge panel: a track with a fill that the slider stretches to its value.
GameObject* gauge(const char* name, engine::Transform* parent, Vec2 pos, float width, Color color) {
  // A corner radius of 17 is half the height of 34, which gives the track fully round ends.
  GameObject* o = kit::node(name, parent, {0, 1}, pos, {width, 34});
  o->add<ui::Image>()->setRounded(17, Color(0, 0, 0, 0.35f));
  auto* slider = o->add<ui::Slider>();
  // The slider only displays a value; as a live control it could be dragged by the player.
  slider->setInteractable(false);
  // Starts at zero width, anchored at the track's left edge.
  GameObject* fill = kit::node("Fill", o->transform(), {0, 0.5f}, {0, 0}, {0, 34});
  fill->add<ui::Image>()->setRounded(17, color);
  slider->fillRect = fill->component<ui::RectTransform>();
  return o;
}

// The room's gauges: a compact card under the top bar, clear of the rider. The stationary racer
// integrates no speed, so the panel shows stamina and effort only (the speed row would sit empty).
UI_playerStateCtr* gaugePanel(engine::Transform* parent) {
  GameObject* p =
      kit::panel("PlayerStatePanel", parent,
                 {.anchor = {0, 1}, .pos = {30, -172}, .size = {610, 148}, .color = palette::panel, .radius = 34})
          ->gameObject();
  auto* hud = p->add<UI_playerStateCtr>();
  const char* names[2] = {"stamina", "effort"};
  Color colors[2] = {palette::stamina, palette::effort};
  GameObject* sliders[2];
  GameObject* labels[2];
  for (int i = 0; i < 2; ++i) {
    // The rows start at -22 and -80, 58 apart, which leaves 14 between labels 44 high.
    float y = -22.0f - 58 * static_cast<float>(i);
    auto* l = kit::label(names[i], p->transform(),
                         {.text = names[i],
                          .anchor = {0, 1},
                          .pos = {24, y},
                          .size = {170, 44},
                          .fontSize = 32,
                          .color = palette::text});
    l->horizontal = ui::HorizontalAlign::Left;
    labels[i] = l->gameObject();
    // Dropping the track by 5 centres its 34 units on the label's 44. It starts at 196, past the
    // label that ends at 194, and ends at 584 of the card's 610.
    sliders[i] = gauge(names[i], p->transform(), {196, y - 5}, 388, colors[i]);
  }
  // The order follows the names array: row 0 is stamina, and row 1 shows the effort that
  // RoomPlayerCtr writes to the HUD's a.
  hud->StaminaSlider = sliders[0];
  hud->ASlider = sliders[1];
  hud->staT = labels[0];
  hud->aT = labels[1];
  GameObject* pos =
      kit::label("posT", p->transform(),
                 {.anchor = {1, 0}, .pos = {-20, 20}, .size = {200, 80}, .fontSize = 60, .color = palette::accent})
          ->gameObject();
  // The HUD gets this label like the others, but in the room it stays hidden.
  pos->setActive(false);
  hud->posT = pos;
  return hud;
}

// The stationary bike, its rider and the room's racer.
void roomRider(engine::Transform* parent, GameObject* racerObject, RoomPlayerCtr* player, RoomMainCtr* room) {
  GameCtr* game = GameCtr::_self.get();
  // The saved id is clamped to the catalogue, so -1 gives bike 0 and an id past the end gives the
  // last bike. Without a GameCtr the room shows bike 0.
  int bikeID = game ? std::clamp(game->playerBikeID, 0, models::kBikeCount - 1) : 0;
  BikeCtr* bike = models::buildBike(bikeID, racerObject->transform());
  bike->gameObject()->add<PlayerBikeTexCtr>()->Init(bikeID);  // the bike shows its painting
  CharacterCtr* rider = models::copyRider(0, racerObject->transform());
  auto* racer = racerObject->add<Racer_room>();
  // The player controller hands these parts to the racer in its Init, so they must be set before
  // it starts.
  player->playerRacer = racer;
  player->_bike = bike;
  player->_char = rider;
  player->_charColorCtr = rider->gameObject()->componentInChildren<CharacterColorCtr>(true);
  // Both controllers hold the same bike: the player's side gives it to the racer, and the room
  // reads its speed to time the idle income.
  room->_bike = bike;
  // The trainer stand holding the rear wheel off the mat.
  float rear = -0.5f - models::wheelRadius(bikeID) * 0.1f;
  // The stand is sized from the wheel radius, so it fits whichever bike was chosen.
  models::MeshBuilder m;
  m.setColor(Color::fromHex(0x3D4452));
  m.tube({rear, 0.03f, -0.32f}, {rear, 0.03f, 0.32f}, 0.035f, 10);
  // Each side has two legs that spread 0.28 to the front and back on the floor and meet one wheel
  // radius up. Scaling z by 0.4 leans them inward, from 0.3 at the floor to 0.12 at the top.
  for (float z : {-0.3f, 0.3f}) {
    m.tube({rear - 0.28f, 0.02f, z}, {rear, models::wheelRadius(bikeID), z * 0.4f}, 0.03f, 8);
    m.tube({rear + 0.28f, 0.02f, z}, {rear, models::wheelRadius(bikeID), z * 0.4f}, 0.03f, 8);
  }
  m.setColor(Color::fromHex(0xFF7A45));
  m.box({rear, 0.05f, 0}, {0.18f, 0.1f, 0.5f});
  kit::shape("trainerStand", parent, m.build("trainerStand"), {0, 0, 0});
}

// One upgrade card: a coloured header with the title, the level, and the buy button that
// carries the price. A card that cannot be afforded greys its button and dims the price.
void roomUpgradeRow(RoomMainCtr* room, engine::Transform* parent, int index, const char* title, Color accent,
                    engine::Ref<ui::Label>& lvT, engine::Ref<ui::Label>& priceT, engine::Ref<ui::Button>& btn,
                    void (RoomMainCtr::*handler)()) {
  // Indexes 0, 1 and 2 give x = -352, 0 and 352. Cards 330 wide therefore stand 22 apart.
  float x = -352.0f + 352.0f * static_cast<float>(index);
  auto* card =
      kit::panel(title, parent,
                 {.anchor = kBottom, .pos = {x, 222}, .size = {330, 430}, .color = palette::panelLight, .radius = 40});
  engine::Transform* t = card->transform();
  auto* header =
      kit::panel("header", t, {.anchor = kTop, .pos = {0, -12}, .size = {306, 82}, .color = accent, .radius = 28});
  kit::label("title", header->transform(), {.text = title, .size = {300, 82}, .fontSize = 40, .color = palette::text});
  kit::label("lvCaption", t,
             {.text = "LEVEL",
              .anchor = kTop,
              .pos = {0, -112},
              .size = {290, 40},
              .fontSize = 28,
              .color = Color::fromHex(0x8D99AE)})
      ->shadowColor = Color(0, 0, 0, 0);
  // lvT, priceT and btn are references to the room's own fields, so these assignments are what
  // connect the card to RoomMainCtr. The label has no text here, because onUpdate writes the level
  // every frame.
  lvT = kit::label("lvT", t,
                   {.anchor = kTop, .pos = {0, -152}, .size = {290, 96}, .fontSize = 80, .color = palette::textDark});
  // A fully transparent shadow switches off the label's shadow for dark text on the light card.
  lvT->shadowColor = Color(0, 0, 0, 0);
  // The member pointer lets one builder serve all three cards; the click calls the handler on the
  // room, which is also named as the button's owner.
  btn = kit::button("buyBtn", t,
                    {.anchor = kBottom,
                     .pos = {0, 18},
                     .size = {298, 128},
                     .color = palette::button,
                     .owner = room,
                     .onClick = [room, handler] { (room->*handler)(); }});
  engine::Transform* bt = btn->transform();
  kit::label("upCaption", bt,
             {.text = "UPGRADE", .pos = {0, 34}, .size = {290, 40}, .fontSize = 28, .color = palette::text});
  priceT = kit::label("priceT", bt, {.pos = {0, -14}, .size = {290, 70}, .fontSize = 54, .color = palette::text});
  kit::addButtonLook(btn.get());
}

// A flat decoration drawn without light (the sky and what is seen through the window).
GameObject* flat(const char* name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh, Vec3 pos,
                 Color color = Color::white()) {
  return kit::solid(name, parent, std::move(mesh), color, pos, {0, 0, 0}, "unlit");
}

// The gym: wooden floor, two-tone walls, a window onto a sunny day and a few props.
// A box of the room's shell: `size` at `pos`, one plain colour.
GameObject* boxPiece(engine::Transform* world, const std::shared_ptr<engine::Mesh>& box, const char* name, Vec3 pos,
                     Vec3 size, Color color) {
  // The mesh is a unit box, so the scale is the size itself, and all pieces can share one mesh.
  GameObject* o = kit::solid(name, world, box, color, pos);
  o->transform()->setLocalScale(size);
  return o;
}

// These are the inner faces of the walls. Wall boxes 0.2 thick are centred 0.1 further out, so the
// room is clear up to z = 3 and x = 3.8 on either side.
constexpr float kBack = 3.0f, kSide = 3.8f;

// Floor with its plank seams, the exercise mat and the walls with their wainscot.
void roomShell(engine::Transform* world, const std::shared_ptr<engine::Mesh>& box) {
  auto plank = [&](const char* name, Vec3 pos, Vec3 size, Color color) {
    return boxPiece(world, box, name, pos, size, color);
  };
  // Centred at -0.1 with a thickness of 0.2, the floor has its top at exactly y = 0, the level the
  // props are placed on.
  plank("floor", {0, -0.1f, -2.5f}, {2 * kSide, 0.2f, 11}, Color::fromHex(0xC98A55));
  {
    models::MeshBuilder m;  // plank seams
    m.setColor(Color::fromHex(0xA86B3C));
    // The seams rise 0.004 above the floor; level with it, the two surfaces would compete for the
    // same depth. They run every 0.42 from z = -7.7 to the last one at 2.8, just short of the back
    // wall.
    for (float z = -7.7f; z < kBack; z += 0.42f) m.box({0, 0.002f, z}, {2 * kSide, 0.004f, 0.025f});
    kit::shape("floorSeams", world, m.build("floorSeams"), {0, 0, 0});
  }
  // The top of the mat lies at about 0.025, the height at which the water bottle is placed.
  plank("exerciseMat", {-0.05f, 0.012f, 0}, {2.6f, 0.025f, 1.3f}, Color::fromHex(0x5C6BC0));
  plank("backWall", {0, 2.4f, kBack + 0.1f}, {2 * kSide, 5, 0.2f}, Color::fromHex(0xFFB37F));
  plank("wainscot", {0, 0.42f, kBack - 0.02f}, {2 * kSide, 0.85f, 0.06f}, Color::fromHex(0x3FA7A0));
  // The trim reaches 0.1 out from the wall and the wainscot 0.05, so the strip stands proud of the
  // panel whose upper edge it covers.
  plank("trim", {0, 0.86f, kBack - 0.06f}, {2 * kSide, 0.07f, 0.08f}, Color::fromHex(0xFFF4E6));
  plank("leftWall", {-kSide - 0.1f, 2.4f, 0.8f}, {0.2f, 5, 8}, Color::fromHex(0xFFCF66));
  plank("rightWall", {kSide + 0.1f, 2.4f, 0.8f}, {0.2f, 5, 8}, Color::fromHex(0xFFCF66));
  plank("leftWainscot", {-kSide + 0.02f, 0.42f, 0.8f}, {0.06f, 0.85f, 8}, Color::fromHex(0x3FA7A0));
}

// Window: sky, clouds and hills behind a white frame.
void window(engine::Transform* world, const std::shared_ptr<engine::Mesh>& box) {
  auto plank = [&](const char* name, Vec3 pos, Vec3 size, Color color) {
    return boxPiece(world, box, name, pos, size, color);
  };
  const float winW = 1.6f, winH = 1.2f;
  // The pane lies 0.005 in front of the wall's face so that the two do not share a depth. The view
  // and the frame are placed at the same origin, so their coordinates are relative to the centre
  // of the window.
  const Vec3 win{0.75f, 1.8f, kBack - 0.005f};
  flat("window", world, kit::quadMesh(winW, winH), win, palette::sky);
  {
    // Flattened spheres act as painted discs, stacked by small steps in z: the far hill at -0.01,
    // the near hill at -0.015, the sun at -0.018 and the clouds at -0.02. A more negative z is
    // nearer the room and covers what lies behind it.
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0x7DC95E));
    m.sphere({-0.4f, -0.62f, -0.01f}, {0.75f, 0.4f, 0.005f}, 18);
    m.setColor(Color::fromHex(0x5DB34A));
    m.sphere({0.5f, -0.66f, -0.015f}, {0.7f, 0.34f, 0.005f}, 18);
    m.setColor(Color::fromHex(0xFFFFFF));
    for (Vec3 c :
         {Vec3(-0.5f, 0.3f, -0.02f), Vec3(-0.28f, 0.36f, -0.02f), Vec3(0.3f, 0.12f, -0.02f), Vec3(0.5f, 0.16f, -0.02f)})
      m.sphere(c, {0.2f, 0.1f, 0.005f}, 12);
    m.setColor(Color::fromHex(0xFFE066));
    m.sphere({0.62f, 0.4f, -0.018f}, {0.12f, 0.12f, 0.005f}, 16);
    flat("windowView", world, m.build("windowView"), win);
  }
  {
    // Wall-coloured bands in front of the view hide whatever of it lies beyond the glass.
    Color wall = Color::fromHex(0xFFB37F);
    // The view reaches forward to z = 2.97 and the bands fill 2.945 to 2.965, so they cover it.
    // The left hill shows why they are needed: it extends to x = -1.15 while the glass ends at
    // -0.8. Moving either depth can let the view show through the wall.
    const float z = kBack - 0.045f;
    plank("wallAboveWindow", {win.x, win.y + winH / 2 + 0.5f, z}, {winW + 2, 1, 0.02f}, wall);
    plank("wallBelowWindow", {win.x, win.y - winH / 2 - 0.5f, z}, {winW + 2, 1, 0.02f}, wall);
    plank("wallLeftOfWindow", {win.x - winW / 2 - 0.5f, win.y, z}, {1, winH, 0.02f}, wall);
    plank("wallRightOfWindow", {win.x + winW / 2 + 0.5f, win.y, z}, {1, winH, 0.02f}, wall);
  }
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xFFFFFF));
    // The frame's bars are centred on the edges of the glass, 0.05 to each side, and so hide the
    // line where the view meets the wall bands. Their z of -0.07 brings them in front of both.
    const float t = 0.1f, z = -0.07f;
    m.box({0, winH / 2, z}, {winW + 2 * t, t, 0.06f});
    m.box({0, -winH / 2, z}, {winW + 2 * t, t, 0.06f});
    m.box({-winW / 2, 0, z}, {t, winH, 0.06f});
    m.box({winW / 2, 0, z}, {t, winH, 0.06f});
    m.box({0, 0, z}, {0.05f, winH, 0.04f});
    m.box({0, 0.08f, z}, {winW, 0.05f, 0.04f});
    m.box({0, -winH / 2 - 0.08f, z - 0.1f}, {winW + 0.36f, 0.06f, 0.24f});  // sill
    kit::shape("windowFrame", world, m.build("windowFrame"), win);
  }
}

// Poster: a bike on a bright ground.
void poster(engine::Transform* world) {
  // The layers step toward the room: the dark backing has its front at -0.005, the bright sheet at
  // -0.02, and the drawing is centred at -0.03. The backing is 0.16 larger each way, which leaves
  // a border of 0.08.
  models::MeshBuilder m;
  m.setColor(Color::fromHex(0x2B2D42));
  m.box({0, 0, 0.01f}, {1.16f, 1.56f, 0.03f});
  m.setColor(Color::fromHex(0xF15BB5));
  m.box({0, 0, -0.01f}, {1.0f, 1.4f, 0.02f});
  m.setColor(Color::fromHex(0x2B2D42));
  m.torus({-0.24f, -0.3f, -0.03f}, 0.16f, 0.025f, 20, 6);
  m.torus({0.24f, -0.3f, -0.03f}, 0.16f, 0.025f, 20, 6);
  m.tube({-0.24f, -0.3f, -0.03f}, {0.0f, -0.05f, -0.03f}, 0.02f, 6);
  m.tube({0.0f, -0.05f, -0.03f}, {0.24f, -0.3f, -0.03f}, 0.02f, 6);
  m.tube({0.0f, -0.05f, -0.03f}, {0.16f, 0.02f, -0.03f}, 0.02f, 6);
  m.setColor(Color::fromHex(0xFFFFFF));
  m.box({0, -0.55f, -0.03f}, {0.7f, 0.1f, 0.01f});
  GameObject* poster = kit::shape("poster", world, m.build("poster"), {-1.45f, 1.85f, kBack - 0.03f});
  // Scaling only x and y shrinks the poster to 0.87 by 1.17 and keeps the depth steps between its
  // layers.
  poster->transform()->setLocalScale({0.75f, 0.75f, 1});
  models::MeshBuilder sun;
  sun.setColor(Color::fromHex(0xFFD23F));
  sun.sphere({0, 0.25f, -0.03f}, {0.34f, 0.34f, 0.01f}, 24);
  // As a child of the poster, the sun takes on its scale and position.
  kit::shape("posterSun", poster->transform(), outward(sun.build("posterSun")), {0, 0, 0});
}

// Wall clock.
void wallClock(engine::Transform* world) {
  models::MeshBuilder m;
  m.setColor(Color::fromHex(0xFFFFFF));
  m.tube({0, 0, 0}, {0, 0, -0.04f}, 0.22f, 24);
  m.setColor(Color::fromHex(0xE63946));
  m.torus({0, 0, -0.05f}, 0.22f, 0.035f, 24, 6);
  m.setColor(Color::fromHex(0x2B2D42));
  // The hands are fixed, with the long one up and the short one toward +x. They begin at -0.055,
  // just in front of the face, which bulges to -0.05; a thicker face would swallow them.
  m.box({0, 0.07f, -0.06f}, {0.025f, 0.15f, 0.01f});
  m.box({0.05f, 0, -0.06f}, {0.1f, 0.025f, 0.01f});
  GameObject* clock = kit::shape("clock", world, m.build("clock"), {-0.5f, 2.15f, kBack - 0.02f});
  models::MeshBuilder face;
  face.setColor(Color::fromHex(0xFFFFFF));
  face.sphere({0, 0, -0.04f}, {0.22f, 0.22f, 0.01f}, 24);
  // The face is a separate child mesh, so only it goes through outward.
  kit::shape("clockFace", clock->transform(), outward(face.build("clockFace")), {0, 0, 0});
}

// Dumbbell rack with three pairs and a trophy on top.
void dumbbellRack(engine::Transform* world) {
  models::MeshBuilder m;
  m.setColor(Color::fromHex(0x3D4452));
  // The shelves are 0.06 thick, which puts their tops at 0.53 and 0.18.
  m.box({0, 0.5f, 0}, {1.3f, 0.06f, 0.45f});
  m.box({0, 0.15f, 0}, {1.3f, 0.06f, 0.45f});
  for (float x : {-0.62f, 0.62f}) m.box({x, 0.3f, 0}, {0.06f, 0.6f, 0.45f});
  const Color bells[3] = {Color::fromHex(0xE63946), Color::fromHex(0x1D9BF0), Color::fromHex(0xFFB703)};
  // Each pass makes one column at x = -0.38, 0 or 0.38, with the same colour on both shelves, so
  // three passes give six dumbbells. Their centres lie 0.09 above each shelf and the weights are
  // 0.15 high, so they clear it by 0.015.
  for (int i = 0; i < 3; ++i) {
    float x = -0.38f + 0.38f * static_cast<float>(i);
    for (float y : {0.62f, 0.27f}) {
      m.setColor(Color::fromHex(0x9AA0AC));
      m.tube({x, y, -0.17f}, {x, y, 0.17f}, 0.025f, 8);
      m.setColor(bells[i]);
      m.box({x, y, -0.13f}, {0.15f, 0.15f, 0.08f});
      m.box({x, y, 0.13f}, {0.15f, 0.15f, 0.08f});
    }
  }
  // A trophy on top.
  m.setColor(Color::fromHex(0xFFC300));
  // The foot of the trophy starts at 0.53, the top of the upper shelf. The stem and cup build up
  // from there, so moving the shelf means moving all of these heights.
  m.tube({0.3f, 0.53f, 0}, {0.3f, 0.58f, 0}, 0.08f, 14);
  m.tube({0.3f, 0.58f, 0}, {0.3f, 0.7f, 0}, 0.022f, 8);
  m.sphere({0.3f, 0.8f, 0}, {0.12f, 0.11f, 0.12f}, 14);
  m.torus({0.18f, 0.82f, 0}, 0.045f, 0.014f, 12, 5);
  m.torus({0.42f, 0.82f, 0}, 0.045f, 0.014f, 12, 5);
  m.setColor(Color::fromHex(0x4CD964));
  m.box({-0.35f, 0.62f, 0}, {0.22f, 0.18f, 0.2f});
  kit::shape("dumbbellRack", world, m.build("dumbbellRack"), {-2.0f, 0, 2.4f});
}

// Gym ball, a plant and a water bottle on the floor.
void floorProps(engine::Transform* world) {
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0x9B5DE5));
    // The centre is one radius up, so the ball just touches the floor.
    m.sphere({0, 0.3f, 0}, {0.3f, 0.3f, 0.3f}, 20);
    kit::shape("gymBall", world, outward(m.build("gymBall")), {1.45f, 0, 1.1f});
  }
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xE07A4F));
    m.tube({0, 0, 0}, {0, 0.5f, 0}, 0.26f, 16);
    GameObject* plant = kit::shape("plantPot", world, m.build("plantPot"), {1.75f, 0, 2.55f});
    // A fresh builder keeps the pot's geometry out of the second mesh. The foliage becomes a child
    // of the pot, so the two move together.
    m = models::MeshBuilder();
    m.setColor(Color::fromHex(0x6B3E26));
    // A thin disc of soil closes the pot at its rim, at y = 0.5.
    m.sphere({0, 0.5f, 0}, {0.24f, 0.02f, 0.24f}, 14);
    m.setColor(Color::fromHex(0x3FAE4A));
    m.sphere({0, 0.95f, 0}, {0.42f, 0.5f, 0.42f}, 16);
    m.setColor(Color::fromHex(0x57C25F));
    m.sphere({0.18f, 1.28f, -0.1f}, {0.28f, 0.3f, 0.28f}, 14);
    m.sphere({-0.2f, 1.15f, -0.12f}, {0.26f, 0.28f, 0.26f}, 14);
    kit::shape("plant", plant->transform(), outward(m.build("plant")), {0, 0, 0});
  }
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0x34AADC));
    m.tube({0, 0, 0}, {0, 0.26f, 0}, 0.06f, 12);
    m.setColor(Color::fromHex(0xFFFFFF));
    m.tube({0, 0.26f, 0}, {0, 0.31f, 0}, 0.035f, 10);
    // The bottle stands on the exercise mat, hence the height of 0.025 rather than 0.
    kit::shape("waterBottle", world, m.build("waterBottle"), {1.15f, 0.025f, -0.35f});
  }
}

void roomSet(engine::Transform* world) {
  // One unit box serves every scaled piece of the shell and the window.
  auto box = kit::boxMesh({1, 1, 1});
  roomShell(world, box);
  window(world, box);
  poster(world);
  wallClock(world);
  dumbbellRack(world);
  floorProps(world);
}

// Where the race button will come on the first visits: a grey button that fills over the wait,
// with the seconds left on it. Not a control: a tap on it pedals like a tap on the floor.
void raceLock(engine::Transform* roomUI, RoomMainCtr* room) {
  constexpr Vec2 kSize{640, 150};
  // The position and size are those of the race button, so the button appears exactly where the
  // lock stood. Change them together.
  GameObject* lock = kit::node("raceLock", roomUI, kBottom, {0, 26}, kSize);
  auto* back = lock->add<ui::Image>();
  back->setRounded(kSize.y / 2, Color(0.35f, 0.36f, 0.42f, 0.85f));
  // With the images out of raycasts, a touch here is not meant to count as one on a control, which
  // RoomPlayerCtr would refuse as a pedal stroke.
  back->raycastTarget = false;
  GameObject* fill = kit::node("fill", lock->transform(), {0, 0.5f}, {0, 0}, {0, kSize.y});
  // With the pivot on the left edge, a growing width extends only to the right; a centred pivot
  // would spread the fill both ways.
  ui::rectOf(fill)->setPivot({0, 0.5f});
  auto* fillImage = fill->add<ui::Image>();
  fillImage->setRounded(kSize.y / 2, Color(palette::barrierRed.r, palette::barrierRed.g, palette::barrierRed.b, 0.7f));
  fillImage->raycastTarget = false;
  auto* countdown = lock->add<RaceUnlockCountdown>();
  countdown->fill = fill->component<ui::RectTransform>();
  // The countdown sizes the fill from these two values, so they must match the background for the
  // fill to end flush with it.
  countdown->fullWidth = kSize.x;
  countdown->fillHeight = kSize.y;
  // The 36 matches the room's delay for the race button. It is only the initial text, since Begin
  // rewrites it from the seconds it is given.
  countdown->label =
      kit::label("raceLockT", lock->transform(),
                 {.text = RaceUnlockCountdown::TextFor(36), .size = kSize, .fontSize = 64, .color = palette::text});
  // Stays hidden until RaceUnlockCountdown::Begin activates it, so players past the first wait do
  // not see it.
  lock->setActive(false);
  room->raceLock = countdown;
}

// The race button along the bottom, with the glow that draws the eye to it.
void raceButton(engine::Transform* roomUI, RoomMainCtr* room) {
  // The panel's resting place is y = 0, the value at which RoomMainCtr's rise ends.
  GameObject* racePanel = kit::node("raceUIPanel", roomUI, kBottom, {0, 0}, {1080, 200});
  room->raceUIPanel = racePanel->component<ui::RectTransform>();
  // The glow is larger than the button, showing 25 on each side and 14 above and below: it spans
  // 12 to 190 in height and the button 26 to 176.
  GameObject* attention =
      kit::panel(
          "raceBtnVFX", racePanel->transform(),
          {.anchor = kBottom, .pos = {0, 12}, .size = {690, 178}, .color = Color(1, 0.84f, 0.25f, 0.55f), .radius = 70})
          ->gameObject();
  attention->add<kit::Pulse>();
  kit::button("raceBtn", racePanel->transform(),
              {.caption = "RACE!",
               .anchor = kBottom,
               .pos = {0, 26},
               .size = {640, 150},
               .color = palette::barrierRed,
               .fontSize = 80,
               .owner = room,
               .onClick = [room] { room->OnRaceBtn(); }});
  room->raceBtnVFX = attention;
  // The lock is attached to the room's UI and not to the race panel, because the panel is inactive
  // during the very wait the lock has to show.
  raceLock(roomUI, room);
}

// The garage button: a little bike drawn with rings and bars over its caption.
void garageButton(engine::Transform* roomUI, RoomMainCtr* room) {
  auto* bikeBtn = kit::button("bikeBtn", roomUI,
                              {.anchor = {1, 1},
                               .pos = {-30, -172},
                               .size = {380, 206},
                               .color = palette::speed,
                               .owner = room,
                               .onClick = [room] { room->OnBikeBtn(); }});
  kit::label("caption", bikeBtn->transform(),
             {.text = "GARAGE", .pos = {0, -38}, .size = {360, 70}, .fontSize = 50, .color = palette::text});
  GameObject* icon = kit::node("bikeIcon", bikeBtn->transform(), kCentre, {0, 36}, {200, 90});
  // Each wheel is a disc 74 across with a disc of 50 over it, leaving a ring 12 thick. The inner
  // disc has the button's own colour, so it looks like a hole; recolouring the button means
  // recolouring it too.
  for (float x : {-55.0f, 55.0f}) {
    auto* wheel = kit::node("wheel", icon->transform(), kCentre, {x, -8}, {74, 74})->add<ui::Image>();
    wheel->setRounded(37, palette::text);
    // The icon's discs ignore touches, so a tap on them reaches the button below.
    wheel->raycastTarget = false;
    auto* hole = kit::node("hub", wheel->transform(), kCentre, {0, 0}, {50, 50})->add<ui::Image>();
    hole->setRounded(25, palette::speed);
    hole->raycastTarget = false;
  }
  kit::panel("frame", icon->transform(), {.pos = {0, 14}, .size = {110, 14}, .color = palette::text, .radius = 7});
  kit::panel("seat", icon->transform(), {.pos = {-30, 36}, .size = {40, 12}, .color = palette::text, .radius = 6});
}

// The sound switch: a small button under the garage button.
void soundSwitch(engine::Transform* roomUI) {
  // The garage button ends at -378 (172 plus its height of 206), so -398 leaves a gap of 20.
  auto* btn = kit::button("soundBtn", roomUI,
                          {.anchor = {1, 1}, .pos = {-30, -398}, .size = {170, 84}, .color = palette::panel});
  auto* toggle = btn->gameObject()->add<SoundToggleCtr>();
  // The toggle sits on the button's own object and so can only be added once the button exists.
  // That is why its click is connected afterwards instead of in the button's description.
  btn->onClick.addListener(toggle, [toggle] { toggle->OnClick(); });
  toggle->label =
      kit::label("soundT", btn->transform(),
                 {.text = SoundToggleCtr::kOnText, .size = {170, 84}, .fontSize = 36, .color = palette::text});
  kit::addButtonLook(btn);
}

// The template of the floating money number (inactive), copied for every reward.
void moneyPopup(engine::Transform* roomUI, RoomMainCtr* room) {
  GameObject* popup = kit::node("moneyPopup", roomUI, kCentre, {0, -250}, {300, 90});
  auto* popupCtr = popup->add<MoneyPopup>();
  // The text is a placeholder; MoneyPopup::Show replaces it in each copy with the plain amount.
  popupCtr->label = kit::label("moneyT", popup->transform(),
                               {.text = "+0", .size = {300, 90}, .fontSize = 64, .color = palette::finishBanner});
  popupCtr->label->outlineWidth = 3;
  popupCtr->label->outlineColor = Color(0.45f, 0.25f, 0, 0.9f);
  // The template must stay inactive: once started, MoneyPopup would fade it and destroy it after
  // its lifetime, and there would be nothing left to copy. PayIdle activates the copies.
  popup->setActive(false);
  room->moneyPopupTemplate = popup;
}

}  // namespace

void buildRoomSceneWith(const RoomSceneDef& def) {
  // The batch lives until the function returns and so spans all the creation and wiring below.
  // Keep it first.
  engine::Runtime::ActivationBatch batch;
  GameObject* world = empty("Room", nullptr);
  kit::lights(world->transform(), def.lighting);
  roomSet(world->transform());

  GameObject* cam =
      kit::camera("Main Camera", world->transform(), def.cameraAt, {0, 0, 0}, def.background, def.fieldOfView);
  // The camera is created without rotation and gets its direction here, from the point the
  // definition names.
  cam->transform()->lookAt(def.cameraLooksAt);
  auto* fit = cam->add<CameraWidthFit>();
  fit->camera = cam->component<engine::Camera>();
  // The fit starts from the same field of view as the camera; a different value would change the
  // framing the definition asks for.
  fit->baseFov = def.fieldOfView;
  IconMaskCtr* iconMask = mask(cam->transform());

  GameObject* ctrObject = empty("RoomMainCtr", world->transform());
  // Both controllers share one object and are added before roomRider, which fills in fields of
  // each.
  auto* room = ctrObject->add<RoomMainCtr>();
  room->_iconMaskCtr = iconMask;
  GameObject* racerObject = empty("RoomRacer", world->transform(), {0, 0, 0});
  auto* player = ctrObject->add<RoomPlayerCtr>();
  roomRider(world->transform(), racerObject, player, room);

  GameObject* canvas = kit::canvas("RoomCanvas");
  GameObject* roomUI = kit::node("RoomUI", canvas->transform(), kCentre, {0, 0}, {1080, 1920});
  // The node is created at 1080 by 1920 and then stretched to its parent, so the corner anchors
  // below follow the real canvas.
  roomUI->component<ui::RectTransform>()->stretch();
  // HideAll and ShowUI switch this one node, so everything parented to it hides and shows
  // together, including the floating payments.
  room->RoomUI = roomUI;
  player->stateUI = gaugePanel(roomUI->transform());

  // Index, fields and handler must belong to the same upgrade. The builder cannot notice a mix-up,
  // which would show one price and charge another.
  roomUpgradeRow(room, roomUI->transform(), 0, "STAMINA", palette::stamina, room->staLvT, room->staPriceT, room->staBtn,
                 &RoomMainCtr::OnStaBtn);
  roomUpgradeRow(room, roomUI->transform(), 1, "SPEED", palette::speed, room->speedLvT, room->speedPriceT,
                 room->speedBtn, &RoomMainCtr::OnSpeedBtn);
  roomUpgradeRow(room, roomUI->transform(), 2, "INCOME", palette::effort, room->incomeLvT, room->incomePriceT,
                 room->incomeBtn, &RoomMainCtr::OnIncomeBtn);
  raceButton(roomUI->transform(), room);
  garageButton(roomUI->transform(), room);
  soundSwitch(roomUI->transform());
  // The burst is attached to the racer's object, 1.4 above its origin, and is replayed on each
  // purchase by PlayLvUp.
  room->lvUpVFX = burst("lvUpVFX", racerObject->transform(), {0, 1.4f, 0}, palette::finishBanner, 40);
  moneyPopup(roomUI->transform(), room);
}

// Builds the room with the default values of RoomSceneDef.
void buildRoomScene() { buildRoomSceneWith(RoomSceneDef{}); }
