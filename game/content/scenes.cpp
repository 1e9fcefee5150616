/*
 * Builds the boot, room and garage scenes in code and registers them, together with the race
 * scene, under build indices 0 to 3. The room and garage builders create the world first, then the
 * controllers, then the canvas, and store pointers to the finished objects in the controllers'
 * fields. That order matters because the button callbacks capture the controller pointers, which
 * must exist by then. Registration also names the paint layer and adds report providers that read
 * the saved values.
 */
#include "game/content/scenes.h"

#include <algorithm>

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "engine/prefs/prefs.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/content/race_scene.h"
#include "game/content/shell_kit.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"
#include "game/racing/race_ui.h"
#include "game/racing/racer.h"
#include "game/scenes/bike_shop.h"
#include "game/scenes/paint_stamp.h"
#include "game/scenes/room_main_ctr.h"
#include "game/shell/game_ctr.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/sdk_wrapper.h"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;
namespace kit = shell_kit;

namespace {

// Used twice: the garage puts its paint canvases on this layer, and registerGameScenes gives the
// same index its name. Change it here only, so that the two stay in step.
constexpr int kPaintLayer = 8;
// Anchors as fractions of the parent, with y running upwards. A child on kTop therefore takes a
// negative y to move down into its parent, and one on kBottom a positive y.
constexpr Vec2 kBottom{0.5f, 0}, kTop{0.5f, 1}, kCentre{0.5f, 0.5f};

// The position is local to the parent. The scene roots pass a null parent, and their position is
// then the world position.
GameObject* empty(const char* name, engine::Transform* parent, Vec3 pos = {0, 0, 0}) {
  GameObject* o = GameObject::create(name, parent);
  o->transform()->setLocalPosition(pos);
  return o;
}

// A one-shot burst that plays when its object is activated.
GameObject* burst(const char* name, engine::Transform* parent, Vec3 pos, Color color, int count) {
  GameObject* o = empty(name, parent, pos);
  auto* ps = o->add<engine::ParticleSystem>();
  ps->looping = false;
  ps->duration = 1;
  ps->rateOverTime = 0;
  // With rateOverTime at zero this entry is the only source of particles: `count` of them at time
  // 0, so 40 for the level-up effect and 60 for a purchase.
  ps->bursts = {{0, count}};
  ps->startColor = color;
  ps->startSpeed = {2, 4};
  ps->startLifetime = {0.5f, 0.9f};
  ps->startSize = {0.05f, 0.12f};
  ps->shape = engine::ParticleShape::Sphere;
  ps->gravityModifier = 0.4f;
  // Left active, the burst would go off as the scene starts. It waits here until its owner
  // activates the object.
  o->setActive(false);
  return o;
}

// Builds the sheet as a child of the camera, half a unit in front of it, so it follows the view.
// The quads use the unlit shader, so the room's lights do not shade them.
IconMaskCtr* mask(engine::Transform* camera) {
  GameObject* m = empty("IconMask", camera, {0, 0, 0.5f});
  // The sheet with its rounded cut-out, drawn as four bars around the hole plus the fill.
  Color sheet = palette::textDark;
  // One unit quad serves all four bars, so the scale is the size. Top and bottom cover y from 0.25
  // to 1.25 and from -1.25 to -0.25 across the full 2.5 width; left and right fill the 0.5 high
  // strip between them from x = 0.25 outwards. That leaves a hole of 0.5 by 0.5 in the middle.
  // Moving or resizing one bar opens a gap or an overlap unless the others follow.
  auto bar = kit::quadMesh(1, 1);
  kit::solid("sheetTop", m->transform(), bar, sheet, {0, 0.75f, 0}, {0, 0, 0}, "unlit")->transform()->setLocalScale({2.5f, 1, 1});
  kit::solid("sheetBottom", m->transform(), bar, sheet, {0, -0.75f, 0}, {0, 0, 0}, "unlit")->transform()->setLocalScale({2.5f, 1, 1});
  kit::solid("sheetLeft", m->transform(), bar, sheet, {-0.75f, 0, 0}, {0, 0, 0}, "unlit")->transform()->setLocalScale({1, 0.5f, 1});
  kit::solid("sheetRight", m->transform(), bar, sheet, {0.75f, 0, 0}, {0, 0, 0}, "unlit")->transform()->setLocalScale({1, 0.5f, 1});
  auto* ctr = m->add<IconMaskCtr>();
  ctr->cameraTrans = camera;
  // The fill hangs from the camera and not from the mask object, so moving or scaling IconMask
  // leaves it alone. At z 0.45 it lies nearer the camera than the sheet at 0.5 and covers the hole
  // when it is switched on.
  GameObject* fill = kit::solid("fillQuad", camera, kit::quadMesh(4, 4), sheet, {0, 0, 0.45f}, {0, 0, 0}, "unlit");
  fill->setActive(false);
  ctr->fillQuad = fill;
  return ctr;
}

// A slider of the gauge panel: a track with a fill.
GameObject* gauge(const char* name, engine::Transform* parent, Vec2 pos, Color color) {
  GameObject* o = kit::node(name, parent, {0.5f, 1}, pos, {240, 36});
  // The radius is half of the 36 unit height, which makes the ends of the track full half circles.
  // The fill uses the same size and radius so that it matches the track when full.
  o->add<ui::Image>()->setRounded(18, Color(0, 0, 0, 0.35f));
  auto* slider = o->add<ui::Slider>();
  // The gauge only displays a value, so the player must not be able to drag it.
  slider->setInteractable(false);
  // Anchored to the middle of the track's left edge, so the bar is measured from the left. The
  // slider gets this rectangle as its fillRect below.
  GameObject* fill = kit::node("Fill", o->transform(), {0, 0.5f}, {0, 0}, {240, 36});
  fill->add<ui::Image>()->setRounded(18, color);
  slider->fillRect = fill->component<ui::RectTransform>();
  return o;
}

UI_playerStateCtr* gaugePanel(engine::Transform* parent) {
  GameObject* p = kit::panel("PlayerStatePanel", parent, {0, 1}, {170, -460}, {300, 360}, palette::panel, 30)->gameObject();
  auto* hud = p->add<UI_playerStateCtr>();
  // These arrays run in parallel: index i picks the caption, the colour, the label and the slider
  // of one row. The assignments after the loop rely on the same order, with index 2 going to
  // ASlider and aT.
  const char* names[3] = {"stamina", "speed", "effort"};
  Color colors[3] = {palette::stamina, palette::speed, palette::effort};
  GameObject* sliders[3];
  GameObject* labels[3];
  for (int i = 0; i < 3; ++i) {
    // Rows are 100 units apart: the labels sit at -40, -140 and -240, and their bars 45 lower at
    // -85, -185 and -285, which fits the 360 high panel. A label and its bar share a name and a
    // parent, so reach them through the fields of hud and not by name.
    labels[i] = kit::label(names[i], p->transform(), names[i], {0.5f, 1}, {0, -40.0f - 100 * i}, {260, 40}, 30, palette::text)->gameObject();
    sliders[i] = gauge(names[i], p->transform(), {0, -85.0f - 100 * i}, colors[i]);
  }
  hud->StaminaSlider = sliders[0];
  hud->SpeedSlider = sliders[1];
  hud->ASlider = sliders[2];
  hud->staT = labels[0];
  hud->speedT = labels[1];
  hud->aT = labels[2];
  GameObject* pos = kit::label("posT", p->transform(), "", {0.5f, 0}, {0, 20}, {260, 80}, 60, palette::accent)->gameObject();
  // Hidden while it has no text. The hud keeps the object itself, so it can switch it on again.
  pos->setActive(false);
  hud->posT = pos;
  return hud;
}

// The stationary bike, its rider and the room's racer.
void roomRider(engine::Transform* parent, GameObject* racerObject, RoomPlayerCtr* player, RoomMainCtr* room) {
  // The room can be built without the boot scene, as a test may do, and then there is no GameCtr
  // and bike 0 is used. The clamp keeps an out-of-range ID inside the list of models: -1 becomes
  // 0, and kBikeCount becomes kBikeCount - 1.
  GameCtr* game = GameCtr::_self.get();
  int bikeID = game ? std::clamp(game->playerBikeID, 0, models::kBikeCount - 1) : 0;
  BikeCtr* bike = models::buildBike(bikeID, racerObject->transform());
  CharacterCtr* rider = models::buildRider(0, racerObject->transform());
  auto* racer = racerObject->add<Racer_room>();
  // The player controller and the room controller both need the bike, so the same pointer goes to
  // each. The colour controller is looked up under the rider, which must therefore be built first.
  player->playerRacer = racer;
  player->_bike = bike;
  player->_char = rider;
  player->_charColorCtr = rider->gameObject()->componentInChildren<CharacterColorCtr>(true);
  room->_bike = bike;
  // The trainer stand under the rear wheel.
  auto box = kit::boxMesh({1, 1, 1});
  GameObject* stand = kit::solid("trainerStand", parent, box, palette::metal, {-0.5f, 0.15f, 0});
  // The box measures one unit, so the scale is the stand's size. At 0.3 high with its centre at
  // 0.15 it rests exactly on y = 0, the top of the floor.
  stand->transform()->setLocalScale({0.5f, 0.3f, 0.8f});
}

// Builds one upgrade card and writes its labels and button straight into the room's fields, which
// come in by reference. The level and price texts start empty. The handler is a pointer to a
// RoomMainCtr method, so the three cards can share this code and still call different methods.
void roomUpgradeRow(RoomMainCtr* room, engine::Transform* parent, int index, const char* title,
                    engine::Ref<ui::Label>& lvT, engine::Ref<ui::Label>& priceT, engine::Ref<ui::Button>& btn,
                    void (RoomMainCtr::*handler)()) {
  // Indices 0, 1 and 2 give x = -340, 0 and 340. With cards 310 wide this leaves gaps of 30 and
  // puts the outer edges at 495 either side of the middle, inside the 1080 wide layout. A fourth
  // card would not fit.
  float x = -340.0f + 340.0f * static_cast<float>(index);
  auto* card = kit::panel(title, parent, kBottom, {x, 360}, {310, 380}, palette::panelLight, 40);
  engine::Transform* t = card->transform();
  kit::label("title", t, title, kTop, {0, -50}, {290, 60}, 44, palette::textDark);
  lvT = kit::label("lvT", t, "", kTop, {0, -130}, {290, 80}, 72, palette::accent);
  priceT = kit::label("priceT", t, "", kBottom, {0, 160}, {290, 60}, 48, palette::textDark);
  // The room is passed as the owner of the listener and is also the object the callback works on,
  // so the two must stay the same pointer.
  btn = kit::button("buyBtn", t, "UPGRADE", kBottom, {0, 50}, {260, 100}, palette::button, room, [room, handler] { (room->*handler)(); }, 44);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void buildBootScene() {
  // This has to be a named local. It then lives until the builder returns and spans the field
  // assignments that follow each add; an unnamed temporary would end on this very line.
  engine::Runtime::ActivationBatch batch;
  GameObject* root = GameObject::create("GameCtr");
  auto* info = root->add<BikeInfo>();
  auto* game = root->add<GameCtr>();
  game->bikeInfo = info;

  GameObject* top = kit::canvas("TopUI", 10);
  // kit::canvas creates its object without a parent, so the canvas is moved under GameCtr
  // afterwards and belongs to the same hierarchy as the controller that updates its labels.
  top->transform()->setParent(root->transform(), false);
  auto* bar = kit::panel("TopBar", top->transform(), kTop, {0, -20}, {1040, 130}, palette::panel, 50);
  auto* lv = kit::panel("LvBadge", bar->transform(), {0, 0.5f}, {130, 0}, {220, 100}, palette::accent, 50);
  game->lvT = kit::label("lvT", lv->transform(), "<size=-6>Lv</size> 1", kCentre, {0, 0}, {220, 100}, 56, palette::text);
  // A radius of 40 on an 80 by 80 panel gives a full circle.
  auto* coin = kit::panel("Coin", bar->transform(), {1, 0.5f}, {-420, 0}, {80, 80}, palette::finishBanner, 40);
  kit::label("coinMark", coin->transform(), "$", kCentre, {0, 0}, {80, 80}, 52, palette::textDark);
  game->moneyT = kit::label("moneyT", bar->transform(), "0", {1, 0.5f}, {-200, 0}, {320, 100}, 64, palette::text);
  game->TopUI = top;

  GameObject* sdkObject = GameObject::create("SDK");
  auto* sdk = sdkObject->add<DiveZevuvOzovUrOzuDuzERU>();
  sdk->IronSourceID = "crankset-local";

  kit::camera("Main Camera", nullptr, {0, 1, -10}, {0, 0, 0}, palette::sky);
}

void buildRoomScene() {
  engine::Runtime::ActivationBatch batch;
  GameObject* world = empty("Room", nullptr);
  kit::lights(world->transform());
  auto box = kit::boxMesh({1, 1, 1});
  // All the planks share one unit box, so `size` is the full extent and `pos` the centre. The
  // floor is 0.2 thick at y = -0.1, which puts its top at y = 0, the height the other furniture is
  // measured from.
  auto plank = [&](const char* name, Vec3 pos, Vec3 size, Color color) {
    GameObject* o = kit::solid(name, world->transform(), box, color, pos);
    o->transform()->setLocalScale(size);
    return o;
  };
  plank("floor", {0, -0.1f, 1}, {9, 0.2f, 8}, Color::fromHex(0xE9C89B));
  plank("exerciseMat", {0, 0.01f, 0}, {3, 0.02f, 1.6f}, Color::fromHex(0x4F6D7A));
  plank("backWall", {0, 2, 3.6f}, {9, 4.4f, 0.2f}, Color::fromHex(0xFFE8D6));
  plank("leftWall", {-4.4f, 2, 1}, {0.2f, 4.4f, 8}, Color::fromHex(0xFFD9C2));
  plank("rightWall", {4.4f, 2, 1}, {0.2f, 4.4f, 8}, Color::fromHex(0xFFD9C2));
  plank("windowFrame", {1.9f, 2.3f, 3.48f}, {2.2f, 1.6f, 0.05f}, Color::white());
  // Depths are tight here. The wall's front face is at z = 3.5 and the frame's at 3.455, so the
  // pane at 3.44 lies just in front of both as seen from the camera. Pushed back by 0.02 it would
  // vanish inside the frame.
  kit::solid("window", world->transform(), kit::quadMesh(2, 1.4f), palette::sky, {1.9f, 2.3f, 3.44f}, {0, 0, 0}, "unlit");
  plank("dumbbellRack", {-3.2f, 0.45f, 2.6f}, {1.4f, 0.9f, 0.6f}, palette::metal);
  plank("dumbbell", {-3.5f, 1.0f, 2.6f}, {0.5f, 0.16f, 0.16f}, palette::tyre);
  plank("dumbbell2", {-2.9f, 1.0f, 2.6f}, {0.5f, 0.16f, 0.16f}, palette::tyre);
  plank("plantPot", {3.5f, 0.3f, 2.8f}, {0.5f, 0.6f, 0.5f}, palette::treeTrunk);
  plank("plant", {3.5f, 1.0f, 2.8f}, {0.8f, 0.9f, 0.8f}, palette::treeLeaves);
  plank("poster", {-1.6f, 2.5f, 3.48f}, {1.2f, 1.6f, 0.04f}, palette::accent);

  GameObject* cam = kit::camera("Main Camera", world->transform(), {0.2f, 1.5f, -3.8f}, {12, 0, 0}, Color::fromHex(0xFFE8D6));
  IconMaskCtr* iconMask = mask(cam->transform());

  GameObject* ctrObject = empty("RoomMainCtr", world->transform());
  auto* room = ctrObject->add<RoomMainCtr>();
  room->_iconMaskCtr = iconMask;
  GameObject* racerObject = empty("RoomRacer", world->transform(), {0, 0, 0});
  // The player controller shares an object with the room controller, while the bike, the rider and
  // the racer component go on RoomRacer. roomRider links the two sides, so both controllers must
  // exist before it is called.
  auto* player = ctrObject->add<RoomPlayerCtr>();
  roomRider(world->transform(), racerObject, player, room);

  GameObject* canvas = kit::canvas("RoomCanvas");
  GameObject* roomUI = kit::node("RoomUI", canvas->transform(), kCentre, {0, 0}, {1080, 1920});
  // Stretching replaces the fixed 1080 by 1920 rectangle, so the edge anchors of the children
  // follow the real canvas when it is larger than the reference layout.
  roomUI->component<ui::RectTransform>()->stretch();
  room->RoomUI = roomUI;
  player->stateUI = gaugePanel(roomUI->transform());

  roomUpgradeRow(room, roomUI->transform(), 0, "STAMINA", room->staLvT, room->staPriceT, room->staBtn, &RoomMainCtr::OnStaBtn);
  roomUpgradeRow(room, roomUI->transform(), 1, "SPEED", room->speedLvT, room->speedPriceT, room->speedBtn, &RoomMainCtr::OnSpeedBtn);
  roomUpgradeRow(room, roomUI->transform(), 2, "INCOME", room->incomeLvT, room->incomePriceT, room->incomeBtn, &RoomMainCtr::OnIncomeBtn);

  GameObject* racePanel = kit::node("raceUIPanel", roomUI->transform(), kBottom, {0, 0}, {1080, 160});
  room->raceUIPanel = racePanel->component<ui::RectTransform>();
  kit::button("raceBtn", racePanel->transform(), "RACE!", kBottom, {0, 20}, {600, 130}, palette::barrierRed, room, [room] { room->OnRaceBtn(); }, 72);
  GameObject* attention = kit::panel("raceBtnVFX", racePanel->transform(), kBottom, {0, 10}, {640, 150}, Color(1, 0.84f, 0.25f, 0.35f), 60)->gameObject();
  // The highlight is created after the button but has to be drawn behind it, and earlier siblings
  // are drawn first. Being 640 wide against 600, it shows as a rim of 20 units on the left and
  // right.
  attention->transform()->setAsFirstSibling();
  room->raceBtnVFX = attention;

  kit::button("bikeBtn", roomUI->transform(), "GARAGE", {1, 1}, {-150, -230}, {250, 110}, palette::speed, room, [room] { room->OnBikeBtn(); }, 44);
  room->lvUpVFX = burst("lvUpVFX", racerObject->transform(), {0, 1.4f, 0}, palette::finishBanner, 40);

  GameObject* popup = kit::node("moneyPopup", roomUI->transform(), kCentre, {0, -250}, {300, 90});
  auto* popupCtr = popup->add<MoneyPopup>();
  popupCtr->label = kit::label("moneyT", popup->transform(), "+0", kCentre, {0, 0}, {300, 90}, 60, palette::finishBanner);
  // Kept inactive so that the sample text does not show. The room receives the object as its
  // template, with the label already wired.
  popup->setActive(false);
  room->moneyPopupTemplate = popup;
}

void buildGarageScene() {
  engine::Runtime::ActivationBatch batch;
  GameObject* world = empty("Garage", nullptr);
  kit::lights(world->transform());
  auto box = kit::boxMesh({1, 1, 1});
  GameObject* floor = kit::solid("floor", world->transform(), box, Color::fromHex(0xD8DEE9), {0, -0.1f, 2});
  floor->transform()->setLocalScale({30, 0.2f, 10});
  GameObject* wall = kit::solid("backWall", world->transform(), box, Color::fromHex(0xA9D6FF), {0, 3, 4});
  wall->transform()->setLocalScale({30, 6.4f, 0.2f});
  GameObject* plinth = kit::solid("turntable", world->transform(), box, Color::white(), {0, 0.02f, 0});
  plinth->transform()->setLocalScale({2.6f, 0.04f, 2.6f});

  kit::camera("Main Camera", world->transform(), {0, 1.3f, -4.4f}, {10, 0, 0}, Color::fromHex(0xA9D6FF));

  GameObject* listObject = empty("BikeList", world->transform());
  // The paint surface has triangles facing both ways, so it can be met from either side of the
  // bike. The one mesh is shared by all the bikes.
  auto quad = kit::quadMesh(2.2f, 1.4f, true);
  // Holders are added in order of bike ID, so the holder at child position 2 carries bike 2. Keep
  // that order if anything else is put under BikeList. They all start at the local origin.
  for (int i = 0; i < models::kBikeCount; ++i) {
    GameObject* holder = empty("BikeContainer", listObject->transform());
    holder->add<BikeContainer>();
    BikeCtr* bike = models::buildBike(i, holder->transform());
    // The paint canvas: a side panel over the bike on the paint layer, its uv2 spanning 0..1.
    GameObject* canvas = empty("paintCanvas", bike->transform(), {0, 0.7f, 0});
    canvas->setLayer(kPaintLayer);
    // The canvas has a collider but no renderer, so it can be hit without being seen. At 1.4 high
    // with its centre at 0.7 it reaches from the ground to y = 1.4, and 1.1 to each side of the
    // bike's origin.
    canvas->add<engine::physics::MeshCollider>()->setSharedMesh(quad);
  }
  auto* list = listObject->add<BikeListCtr>();

  GameObject* paintObject = empty("PaintCtr", world->transform());
  auto* painter = paintObject->add<PaintCtr>();
  painter->_bikeListCtr = list;
  // The list and the painter refer to each other, so both components must exist before either link
  // can be set.
  list->_paintCtr = painter;
  auto brush = std::make_shared<engine::Texture>(64, 64, engine::TextureFormat::RGBA8);
  // The argument must equal the side of the texture, since the brush has to supply one pixel for
  // each of its 64 x 64 = 4096 texels.
  brush->setPixels32(paint::softDiscBrush(64));
  brush->name = "brush";
  painter->_brush = brush;
  GameObject* can = empty("paintCan", world->transform());
  // The body, cap and spray are shifted towards the camera from the can's origin. Placing the can
  // on a point of the bike thus leaves that point uncovered in depth, with the can in front of it.
  GameObject* canBody = kit::solid("canBody", can->transform(), box, palette::barrierRed, {0, 0, -0.25f});
  canBody->transform()->setLocalScale({0.12f, 0.3f, 0.12f});
  kit::solid("canCap", can->transform(), box, palette::metal, {0, 0.18f, -0.25f})->transform()->setLocalScale({0.08f, 0.06f, 0.08f});
  auto* spray = empty("paintVFX", can->transform(), {0, 0.2f, -0.2f})->add<engine::ParticleSystem>();
  // Unlike the bursts, the spray object stays active, so it must not start by itself. The painter
  // holds the system and decides when it runs.
  spray->playOnAwake = false;
  spray->rateOverTime = 60;
  spray->startSpeed = {1.5f, 2.5f};
  spray->startLifetime = {0.2f, 0.35f};
  spray->startSize = {0.04f, 0.08f};
  spray->shapeAngle = 12;
  painter->paintCan = can->transform();
  painter->paintVFX = spray;
  // Attached to the world and not to a bike, so it appears over the turntable whichever bike is on
  // show.
  list->buyVFX = burst("buyVFX", world->transform(), {0, 1.2f, 0}, palette::finishBanner, 60);

  // UI.
  GameObject* canvas = kit::canvas("GarageCanvas");
  GameObject* select = kit::node("selectMainUI", canvas->transform(), kCentre, {0, 0}, {1080, 1920});
  select->component<ui::RectTransform>()->stretch();
  list->selectMainUI = select;
  kit::button("backBtn", select->transform(), "BACK", {0, 1}, {150, -230}, {240, 110}, palette::panel, list, [list] { list->OnBackBtn(); }, 44);
  list->leftArrow = kit::button("leftArrow", select->transform(), "<", {0, 0.5f}, {90, 0}, {130, 200}, Color(1, 1, 1, 0.75f), list, [list] { list->OnLeftBtn(); }, 90)->gameObject();
  list->rightArrow = kit::button("rightArrow", select->transform(), ">", {1, 0.5f}, {-90, 0}, {130, 200}, Color(1, 1, 1, 0.75f), list, [list] { list->OnRightBtn(); }, 90)->gameObject();

  // The three state panels have the same place and size and are all built active. If more than one
  // stays on they overlap, with the later one on top, so the list keeps all three to switch
  // between them.
  auto* s0 = kit::panel("state_0_UI", select->transform(), kBottom, {0, 120}, {900, 240}, palette::panelLight, 50);
  kit::button("confirmBtn", s0->transform(), "RIDE", kCentre, {-200, 0}, {360, 140}, palette::button, list, [list] { list->OnConfirmBtn(); }, 60);
  kit::button("paintBtn", s0->transform(), "PAINT", kCentre, {200, 0}, {360, 140}, palette::accent, list, [list] { list->OnPaintBtn(); }, 60);
  list->state_0_UI = s0->gameObject();
  auto* s1 = kit::panel("state_1_UI", select->transform(), kBottom, {0, 120}, {900, 240}, palette::panelLight, 50);
  list->costT = kit::label("costT", s1->transform(), "0", kCentre, {-220, 0}, {360, 120}, 72, palette::textDark);
  list->buyBtn = kit::button("buyBtn", s1->transform(), "BUY", kCentre, {200, 0}, {360, 140}, palette::button, list, [list] { list->OnBuyBtn(); }, 60);
  list->state_1_UI = s1->gameObject();
  auto* s2 = kit::panel("state_2_UI", select->transform(), kBottom, {0, 120}, {900, 240}, palette::panel, 50);
  list->unlocklvT = kit::label("unlocklvT", s2->transform(), "", kCentre, {0, 0}, {860, 140}, 64, palette::text);
  list->state_2_UI = s2->gameObject();

  // This root fills the same canvas as selectMainUI and is also built active. The list holds both,
  // so that it can swap the two screens.
  GameObject* paintUI = kit::node("paintMainUI", canvas->transform(), kCentre, {0, 0}, {1080, 1920});
  paintUI->component<ui::RectTransform>()->stretch();
  list->paintMainUI = paintUI;
  auto* colorPanel = kit::panel("ColorPanel", paintUI->transform(), kBottom, {0, 300}, {1020, 260}, palette::panelLight, 50);
  static constexpr uint32_t kSprayColors[10] = {0xFF3B30, 0xFF9500, 0xFFCC00, 0x4CD964, 0x5AC8FA,
                                                0x007AFF, 0x5856D6, 0xFF2D55, 0xFFFFFF, 0x1C1C1E};
  std::vector<ui::Image*> swatches;
  for (int i = 0; i < 10; ++i) {
    // Five columns and two rows: swatch 7 has i % 5 = 2, so x = -392 + 392 = 0, and it falls in
    // the lower row at y = -60. The literals 10 and 5 here must follow the length of the colour
    // table.
    float x = -392.0f + 196.0f * static_cast<float>(i % 5);
    float y = i < 5 ? 60.0f : -60.0f;
    // Built without a callback, because the ColorPanelCtr that will own it does not exist yet. The
    // listeners are added in the second loop.
    auto* b = kit::button("colorBtn", colorPanel->transform(), "", kCentre, {x, y}, {150, 100}, Color::fromHex(kSprayColors[i]), nullptr, nullptr);
    // The colour is carried by the image and not by the button's tint, since OnColorChoose is
    // handed only the image. The white disabled colour means a disabled swatch is not greyed out.
    b->normalColor = Color::white();
    b->disabledColor = {1, 1, 1, 1};
    auto* img = b->gameObject()->component<ui::Image>();
    img->color = Color::fromHex(kSprayColors[i]);
    swatches.push_back(img);
  }
  auto* colors = colorPanel->gameObject()->add<ColorPanelCtr>();
  colors->_paintCtr = painter;
  for (ui::Image* img : swatches) {
    // Declared inside the loop so that each listener captures its own swatch. The reference is
    // resolved with get() at the time of the click.
    engine::Ref<ui::Image> ref = img;
    img->gameObject()->component<ui::Button>()->onClick.addListener(colors, [colors, ref] { colors->OnColorChoose(ref.get()); });
  }
  kit::button("saveBtn", paintUI->transform(), "SAVE", kBottom, {300, 100}, {300, 130}, palette::button, painter, [painter] { painter->OnSaveBtn(); }, 56);
  kit::button("cancelBtn", paintUI->transform(), "CANCEL", kBottom, {-300, 100}, {300, 130}, palette::barrierRed, painter, [painter] { painter->OnCancelBtn(); }, 56);
  kit::button("clearBtn", paintUI->transform(), "CLEAR", kBottom, {0, 100}, {240, 130}, palette::panel, painter, [painter] { painter->OnClearBtn(); }, 56);
}

void registerGameScenes() {
  engine::layers::setName(kPaintLayer, "paintCanvas");
  // The providers capture nothing and read the preferences when they are called, so a report shows
  // the values of that moment and not those at registration.
  engine::report::provide("save", [] {
    nlohmann::json j = nlohmann::json::object();
    // A key that was never saved is reported as null, which keeps it apart from a stored zero:
    // money gives null before the first save and 0 when the player is broke. All the keys in this
    // list are integers; bikeInfo is a string and is handled separately below.
    for (const char* key : {"nowLv", "money", "lv_sta", "lv_speed", "lv_income", "playerBikeID", "ifShowRaceBtn"})
      j[key] = engine::Prefs::hasKey(key) ? nlohmann::json(engine::Prefs::getInt(key)) : nlohmann::json();
    j["bikeInfo"] = engine::Prefs::hasKey("bikeInfo") ? nlohmann::json(engine::Prefs::getString("bikeInfo")) : nlohmann::json();
    return j;
  });
  engine::report::provide("paintings", [] { return nlohmann::json(PaintCtr::savedPaintings()); });
  // Returns the stored text as it is. There is no hasKey check here, so unlike the save report it
  // does not yield null for a missing key.
  engine::report::provide("owned", [] { return nlohmann::json(engine::Prefs::getString("bikeInfo")); });
  auto& rt = engine::Runtime::current();
  // Scenes are identified by these numbers, so renumbering one also affects any code that loads it
  // by index.
  rt.registerScene(0, {"Boot", buildBootScene});
  rt.registerScene(1, {"Room", buildRoomScene});
  rt.registerScene(2, {"Race", buildRaceScene});
  rt.registerScene(3, {"Garage", buildGarageScene});
}
