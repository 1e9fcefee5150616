#include "game/screens/garage/garage_scene.h"

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/content/scene_parts.h"
#include "game/content/shell_kit.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/garage/paint_stamp.h"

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

// The garage: a showroom wall, a pale floor and the turntable under the centre of the row.
void garageSet(engine::Transform* world) {
  auto box = kit::boxMesh({1, 1, 1});
  auto plank = [&](const char* name, Vec3 pos, Vec3 size, Color color) {
    GameObject* o = kit::solid(name, world, box, color, pos);
    o->transform()->setLocalScale(size);
    return o;
  };
  constexpr float kBack = 3.2f;
  plank("floor", {0, -0.1f, -3}, {40, 0.2f, 13}, Color::fromHex(0xD6DCEA));
  {
    models::MeshBuilder m;  // floor tiles
    m.setColor(Color::fromHex(0xC2CADB));
    for (float z = -9.0f; z < kBack; z += 1.2f) m.box({0, 0.006f, z}, {40, 0.01f, 0.07f});
    kit::shape("floorTiles", world, m.build("floorTiles"), {0, 0, 0});
  }
  plank("backWall", {0, 3, kBack + 0.1f}, {40, 6.4f, 0.2f}, Color::fromHex(0x6C7CF0));
  plank("wallBand", {0, 0.5f, kBack - 0.02f}, {40, 1.0f, 0.06f}, Color::fromHex(0x4C57C8));
  plank("wallStripe", {0, 1.05f, kBack - 0.05f}, {40, 0.1f, 0.06f}, Color::fromHex(0xFFC53D));
  // Light strips and a sign board up on the wall.
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xFFF6D8));
    for (float x = -10.5f; x <= 10.5f; x += 3.0f) m.box({x, 2.25f, -0.02f}, {1.7f, 0.14f, 0.03f});
    kit::solid("lightStrips", world, m.build("lightStrips"), Color::white(), {0, 0, kBack}, {0, 0, 0}, "unlit");
  }
  // Tyre rack and a toolbox at the sides.
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0x3D4452));
    m.box({0, 0.9f, 0}, {1.6f, 0.05f, 0.4f});
    m.box({0, 0.05f, 0}, {1.6f, 0.05f, 0.4f});
    for (float x : {-0.78f, 0.78f}) m.box({x, 0.9f, 0}, {0.05f, 1.8f, 0.4f});
    m.setColor(palette::tyre);
    for (float x : {-0.45f, 0.0f, 0.45f}) m.torus({x, 0.52f, 0}, 0.34f, 0.1f, 24, 8);
    m.setColor(Color::fromHex(0x9AA0AC));
    for (float x : {-0.45f, 0.0f, 0.45f}) m.torus({x, 0.52f, 0}, 0.22f, 0.03f, 18, 6);
    kit::shape("tyreRack", world, m.build("tyreRack"), {-2.5f, 0, 2.6f});
  }
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xE63946));
    m.box({0, 0.45f, 0}, {1.0f, 0.9f, 0.55f});
    m.setColor(Color::fromHex(0xB8BCC6));
    for (float y : {0.3f, 0.55f, 0.78f}) m.box({0, y, -0.28f}, {0.3f, 0.04f, 0.03f});
    m.setColor(Color::fromHex(0xC92A36));
    m.box({0, 0.95f, 0}, {1.04f, 0.1f, 0.58f});
    kit::shape("toolbox", world, m.build("toolbox"), {1.3f, 0, 2.5f});
  }
  // The turntable under the bike in the middle.
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xFFFFFF));
    m.sphere({0, 0.03f, 0}, {1.55f, 0.04f, 1.55f}, 40);
    kit::shape("turntable", world, outward(m.build("turntable")), {-0.62f, 0, -0.4f});
    models::MeshBuilder ring;
    ring.setColor(Color::fromHex(0xFFC53D));
    ring.torus({0, 0, 0}, 1.55f, 0.05f, 48, 6);
    GameObject* r = kit::shape("turntableRing", world, ring.build("turntableRing"), {-0.62f, 0.03f, -0.4f});
    r->transform()->setLocalEulerAngles({90, 0, 0});
  }
}

// A round arrow button at the side of the row.
engine::ui::Button* arrowButton(const char* name, engine::Transform* parent, const char* caption, float side,
                                BikeListCtr* list, void (BikeListCtr::*handler)()) {
  Vec2 anchor{side < 0 ? 0.0f : 1.0f, 0.5f};
  auto* b = kit::button(name, parent,
                        {.anchor = anchor,
                         .pos = {side * -28, 170},
                         .size = {140, 140},
                         .color = Color(1, 1, 1, 0.92f),
                         .owner = list,
                         .onClick = [list, handler] { (list->*handler)(); }});
  b->gameObject()->component<ui::Image>()->setRounded(70, Color::white());
  auto* l = kit::label("caption", b->transform(), caption, kCentre, {side * 4, 6}, {140, 140}, 90, palette::textDark);
  l->shadowColor = Color(0, 0, 0, 0);
  return b;
}

}  // namespace

void buildGarageScene() {
  engine::Runtime::ActivationBatch batch;
  GameObject* world = empty("Garage", nullptr);
  kit::lights(world->transform(), {.keyColor = Color::fromHex(0xFFF1E0),
                                   .keyIntensity = 0.7f,
                                   .keyEuler = {45, 35, 0},
                                   .ambientSky = Color(0.52f, 0.52f, 0.58f, 1),
                                   .ambientGround = Color(0.30f, 0.28f, 0.30f, 1)});
  garageSet(world->transform());

  // The current bike's centre sits left of its holder (the model is placed at (-0.8, 0, 0)
  // in it): frame that point, between the presentation and the painting pose.
  GameObject* cam =
      kit::camera("Main Camera", world->transform(), {-0.65f, 1.75f, -8.4f}, {0, 0, 0}, Color::fromHex(0x6C7CF0), 40);
  cam->transform()->lookAt({-0.65f, 0.3f, -0.35f});

  GameObject* listObject = empty("BikeList", world->transform());
  for (int i = 0; i < models::kBikeCount; ++i) {
    GameObject* holder = empty("BikeContainer", listObject->transform());
    holder->add<BikeContainer>();
    // Each model carries mesh colliders on the paint layer with its own uv2 atlas.
    models::buildBike(i, holder->transform());
  }
  auto* list = listObject->add<BikeListCtr>();

  GameObject* paintObject = empty("PaintCtr", world->transform());
  auto* painter = paintObject->add<PaintCtr>();
  painter->_bikeListCtr = list;
  list->_paintCtr = painter;
  auto brush = std::make_shared<engine::Texture>(64, 64, engine::TextureFormat::RGBA8);
  brush->setPixels32(paint::softDiscBrush(64));
  brush->name = "brush";
  painter->_brush = brush;
  auto box = kit::boxMesh({1, 1, 1});
  GameObject* can = empty("paintCan", world->transform());
  GameObject* canBody = kit::solid("canBody", can->transform(), box, palette::barrierRed, {0, 0, -0.25f});
  canBody->transform()->setLocalScale({0.12f, 0.3f, 0.12f});
  kit::solid("canLabel", can->transform(), box, Color::white(), {0, -0.02f, -0.25f})
      ->transform()
      ->setLocalScale({0.125f, 0.1f, 0.125f});
  kit::solid("canCap", can->transform(), box, palette::metal, {0, 0.18f, -0.25f})
      ->transform()
      ->setLocalScale({0.08f, 0.06f, 0.08f});
  auto* spray = empty("paintVFX", can->transform(), {0, 0.2f, -0.2f})->add<engine::ParticleSystem>();
  spray->configure({.playOnAwake = false,
                    .startLifetime = {0.2f, 0.35f},
                    .startSpeed = {1.5f, 2.5f},
                    .startSize = {0.04f, 0.08f},
                    .rateOverTime = 60,
                    .shapeAngle = 12});
  painter->paintCan = can->transform();
  painter->paintVFX = spray;
  list->buyVFX = burst("buyVFX", world->transform(), {-0.6f, 1.2f, -0.4f}, palette::finishBanner, 60);

  // Browsing UI.
  GameObject* canvas = kit::canvas("GarageCanvas");
  GameObject* select = kit::node("selectMainUI", canvas->transform(), kCentre, {0, 0}, {1080, 1920});
  select->component<ui::RectTransform>()->stretch();
  list->selectMainUI = select;
  kit::button("backBtn", select->transform(),
              {.caption = "BACK",
               .anchor = {0, 1},
               .pos = {30, -172},
               .size = {260, 110},
               .color = palette::panel,
               .fontSize = 46,
               .owner = list,
               .onClick = [list] { list->OnBackBtn(); }});
  list->leftArrow = arrowButton("leftArrow", select->transform(), "<", -1, list, &BikeListCtr::OnLeftBtn)->gameObject();
  list->rightArrow =
      arrowButton("rightArrow", select->transform(), ">", 1, list, &BikeListCtr::OnRightBtn)->gameObject();

  auto* s0 = kit::panel("state_0_UI", select->transform(), kBottom, {0, 110}, {960, 250}, palette::panelLight, 50);
  kit::label("ownedT", s0->transform(), "YOUR BIKE", kTop, {0, -18}, {900, 50}, 34, Color::fromHex(0x8D99AE))
      ->shadowColor = Color(0, 0, 0, 0);
  kit::button("confirmBtn", s0->transform(),
              {.caption = "RIDE",
               .anchor = kBottom,
               .pos = {-215, 30},
               .size = {400, 140},
               .color = palette::button,
               .fontSize = 62,
               .owner = list,
               .onClick = [list] { list->OnConfirmBtn(); }});
  kit::button("paintBtn", s0->transform(),
              {.caption = "PAINT",
               .anchor = kBottom,
               .pos = {215, 30},
               .size = {400, 140},
               .color = palette::accent,
               .fontSize = 62,
               .owner = list,
               .onClick = [list] { list->OnPaintBtn(); }});
  list->state_0_UI = s0->gameObject();

  auto* s1 = kit::panel("state_1_UI", select->transform(), kBottom, {0, 110}, {960, 250}, palette::panelLight, 50);
  kit::label("forSaleT", s1->transform(), "FOR SALE", kTop, {0, -18}, {900, 50}, 34, Color::fromHex(0x8D99AE))
      ->shadowColor = Color(0, 0, 0, 0);
  auto* coin = kit::panel("coin", s1->transform(), kBottom, {-380, 52}, {96, 96}, palette::finishBanner, 48);
  kit::label("coinMark", coin->transform(), "$", kCentre, {0, 0}, {96, 96}, 60, palette::textDark)->shadowColor =
      Color(0, 0, 0, 0);
  list->costT = kit::label("costT", s1->transform(), "0", kBottom, {-150, 40}, {340, 120}, 80, palette::textDark);
  list->costT->horizontal = ui::HorizontalAlign::Left;
  list->costT->shadowColor = Color(0, 0, 0, 0);
  list->buyBtn = kit::button("buyBtn", s1->transform(),
                             {.caption = "BUY",
                              .anchor = kBottom,
                              .pos = {215, 30},
                              .size = {400, 140},
                              .color = palette::button,
                              .fontSize = 62,
                              .owner = list,
                              .onClick = [list] { list->OnBuyBtn(); }});
  kit::addButtonLook(list->buyBtn.get());
  list->state_1_UI = s1->gameObject();

  auto* s2 = kit::panel("state_2_UI", select->transform(), kBottom, {0, 110}, {960, 250}, palette::panel, 50);
  {
    // A padlock: shackle ring over a body.
    GameObject* lock = kit::node("lock", s2->transform(), {0, 0.5f}, {70, -10}, {110, 140});
    auto* shackle = kit::node("shackle", lock->transform(), kTop, {0, 0}, {80, 90})->add<ui::Image>();
    shackle->setRounded(40, palette::finishBanner);
    auto* hole = kit::node("hole", shackle->transform(), kCentre, {0, -6}, {44, 60})->add<ui::Image>();
    hole->setRounded(22, Color::fromHex(0x2A2F45));
    kit::panel("body", lock->transform(), kBottom, {0, 0}, {110, 86}, palette::finishBanner, 18);
  }
  list->unlocklvT = kit::label("unlocklvT", s2->transform(), "", kCentre, {70, 0}, {760, 140}, 68, palette::text);
  list->state_2_UI = s2->gameObject();

  // How the last painting save went: a short line under the top of the screen, over both modes.
  auto* notice = kit::panel("saveNotice", canvas->transform(), kTop, {0, -290}, {900, 90}, palette::panel, 40);
  painter->saveNoticeT =
      kit::label("saveNoticeT", notice->transform(), "", kCentre, {0, 0}, {880, 90}, 34, palette::text);
  notice->gameObject()->setActive(false);

  // Painting UI.
  GameObject* paintUI = kit::node("paintMainUI", canvas->transform(), kCentre, {0, 0}, {1080, 1920});
  paintUI->component<ui::RectTransform>()->stretch();
  list->paintMainUI = paintUI;
  auto* hint = kit::panel("paintHint", paintUI->transform(), kTop, {0, -172}, {760, 100}, palette::panel, 40);
  kit::label("paintHintT", hint->transform(), "Pick a colour, then drag on the bike", kCentre, {0, 0}, {740, 100}, 38,
             palette::text);
  auto* colorPanel =
      kit::panel("ColorPanel", paintUI->transform(), kBottom, {0, 270}, {1020, 280}, palette::panelLight, 50);
  static constexpr uint32_t kSprayColors[10] = {0xFF3B30, 0xFF9500, 0xFFCC00, 0x4CD964, 0x5AC8FA,
                                                0x007AFF, 0x5856D6, 0xFF2D55, 0xFFFFFF, 0x1C1C1E};
  std::vector<ui::Image*> swatches;
  for (int i = 0; i < 10; ++i) {
    float x = -392.0f + 196.0f * static_cast<float>(i % 5);
    float y = i < 5 ? 64.0f : -64.0f;
    // A grey rim behind each swatch keeps the white one visible on the light panel.
    auto* rim =
        kit::panel("colorRim", colorPanel->transform(), kCentre, {x, y}, {124, 124}, Color::fromHex(0xC9CFDB), 62);
    (void)rim;
    auto* b =
        kit::button("colorBtn", colorPanel->transform(),
                    {.anchor = kCentre, .pos = {x, y}, .size = {112, 112}, .color = Color::fromHex(kSprayColors[i])});
    b->normalColor = Color::white();
    b->pressedColor = Color(0.85f, 0.85f, 0.85f, 1);
    b->disabledColor = {1, 1, 1, 1};
    auto* img = b->gameObject()->component<ui::Image>();
    img->setRounded(56, Color::fromHex(kSprayColors[i]));
    // The chosen swatch (the one that cannot be pressed again) wears a check mark.
    auto* mark = kit::label("chosenMark", b->transform(), "\u2713", kCentre, {0, 0}, {112, 112}, 70,
                            kSprayColors[i] == 0xFFFFFF ? palette::textDark : palette::text);
    mark->outlineWidth = 2;
    mark->outlineColor = Color(0, 0, 0, 0.35f);
    auto* look = b->gameObject()->add<kit::ButtonLook>();
    look->button = b;
    look->disabledMarker = mark->gameObject();
    mark->gameObject()->setActive(false);
    swatches.push_back(img);
  }
  auto* colors = colorPanel->gameObject()->add<ColorPanelCtr>();
  colors->_paintCtr = painter;
  for (ui::Image* img : swatches) {
    engine::Ref<ui::Image> ref = img;
    img->gameObject()->component<ui::Button>()->onClick.addListener(
        colors, [colors, ref] { colors->OnColorChoose(ref.get()); });
  }
  kit::button("cancelBtn", paintUI->transform(),
              {.caption = "CANCEL",
               .anchor = kBottom,
               .pos = {-345, 100},
               .size = {310, 130},
               .color = palette::barrierRed,
               .fontSize = 52,
               .owner = painter,
               .onClick = [painter] { painter->OnCancelBtn(); }});
  kit::button("clearBtn", paintUI->transform(),
              {.caption = "CLEAR",
               .anchor = kBottom,
               .pos = {0, 100},
               .size = {310, 130},
               .color = Color::fromHex(0x7A86A8),
               .fontSize = 52,
               .owner = painter,
               .onClick = [painter] { painter->OnClearBtn(); }});
  kit::button("saveBtn", paintUI->transform(),
              {.caption = "SAVE",
               .anchor = kBottom,
               .pos = {345, 100},
               .size = {310, 130},
               .color = palette::button,
               .fontSize = 52,
               .owner = painter,
               .onClick = [painter] { painter->OnSaveBtn(); }});
}

void setupGarageScreen() {
  engine::report::provide("paintings", [] { return nlohmann::json(PaintCtr::savedPaintings()); });
}
