/*
 * Builds the whole garage in code: the set and camera, a row of bikes, the painter with its spray
 * can, and a canvas with browsing and painting controls. The order matters, because each step
 * hands its pointers to the next: the list exists before the painter, and both exist before the
 * buttons that call them. Nothing here reacts to input itself; the button callbacks lead into
 * BikeListCtr, PaintCtr and ColorPanelCtr, which find their widgets through the fields filled in
 * here. The helpers in the unnamed namespace hold the shared layout numbers.
 */
#include "game/screens/garage/garage_scene.h"

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/content/scene_parts.h"
#include "game/content/shell_kit.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/garage/paint_stamp.h"
#include "game/shell/camera_fit.h"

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
  // One unit cube serves every plank, so a plank's local scale is also its size in world units.
  // Its position is the centre: the floor is 0.2 thick at y -0.1, which puts its top at 0, the
  // level the props stand on.
  auto box = kit::boxMesh({1, 1, 1});
  auto plank = [&](const char* name, Vec3 pos, Vec3 size, Color color) {
    GameObject* o = kit::solid(name, world, box, color, pos);
    o->transform()->setLocalScale(size);
    return o;
  };
  // The front face of the back wall. The wall is 0.2 deep and centred 0.1 behind this, and the
  // band, stripe and lights are placed relative to it, so moving the wall means changing only this
  // value.
  constexpr float kBack = 3.2f;
  plank("floor", {0, -0.1f, -3}, {40, 0.2f, 13}, Color::fromHex(0xD6DCEA));
  {
    models::MeshBuilder m;  // floor tiles
    m.setColor(Color::fromHex(0xC2CADB));
    // Thin dark lines across the floor, from z -9 in steps of 1.2 while below 3.2, which gives
    // eleven, the last near z 3.0. Each is 0.01 high and centred at 0.006, so its underside sits
    // 0.001 above the floor and the surfaces don't flicker against each other.
    for (float z = -9.0f; z < kBack; z += 1.2f) m.box({0, 0.006f, z}, {40, 0.01f, 0.07f});
    kit::shape("floorTiles", world, m.build("floorTiles"), {0, 0, 0});
  }
  plank("backWall", {0, 3, kBack + 0.1f}, {40, 6.4f, 0.2f}, Color::fromHex(0x6C7CF0));
  // The trim is layered towards the camera, which looks from negative z: the wall's face is at
  // 3.2, the band's at 3.15 and the stripe's at 3.12. Keep these gaps, or the faces coincide and
  // flicker.
  plank("wallBand", {0, 0.5f, kBack - 0.02f}, {40, 1.0f, 0.06f}, Color::fromHex(0x4C57C8));
  plank("wallStripe", {0, 1.05f, kBack - 0.05f}, {40, 0.1f, 0.06f}, Color::fromHex(0xFFC53D));
  // Light strips and a sign board up on the wall.
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xFFF6D8));
    // Eight strips, at x -10.5, -7.5 and so on up to 10.5. The step and both ends are exact in
    // float, so the <= test reliably includes the last one. They are modelled around z 0 and moved
    // to the wall as one mesh.
    for (float x = -10.5f; x <= 10.5f; x += 3.0f) m.box({x, 2.25f, -0.02f}, {1.7f, 0.14f, 0.03f});
    kit::solid("lightStrips", world, m.build("lightStrips"), Color::white(), {0, 0, kBack}, {0, 0, 0}, "unlit");
  }
  // Tyre rack and a toolbox at the sides.
  {
    models::MeshBuilder m;
    // The builder's colour applies to the shapes added after it, so each setColor must stay ahead
    // of its own group of boxes or rings.
    m.setColor(Color::fromHex(0x3D4452));
    m.box({0, 0.9f, 0}, {1.6f, 0.05f, 0.4f});
    m.box({0, 0.05f, 0}, {1.6f, 0.05f, 0.4f});
    for (float x : {-0.78f, 0.78f}) m.box({x, 0.9f, 0}, {0.05f, 1.8f, 0.4f});
    m.setColor(palette::tyre);
    for (float x : {-0.45f, 0.0f, 0.45f}) m.torus({x, 0.52f, 0}, 0.34f, 0.1f, 24, 8);
    m.setColor(Color::fromHex(0x9AA0AC));
    // The grey rims share the tyres' centres, so both loops must use the same x positions and
    // height.
    for (float x : {-0.45f, 0.0f, 0.45f}) m.torus({x, 0.52f, 0}, 0.22f, 0.03f, 18, 6);
    kit::shape("tyreRack", world, m.build("tyreRack"), {-2.5f, 0, 2.6f});
  }
  {
    models::MeshBuilder m;
    m.setColor(Color::fromHex(0xE63946));
    m.box({0, 0.45f, 0}, {1.0f, 0.9f, 0.55f});
    m.setColor(Color::fromHex(0xB8BCC6));
    // Drawer handles. The box is 0.55 deep, so its front is at z -0.275; the handles reach to
    // -0.295 and stand out by 0.02 on the side the camera sees.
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
    // The ring uses the same 1.55 as the disc and the same x and z position below, so it traces
    // the disc's edge; change them together.
    ring.torus({0, 0, 0}, 1.55f, 0.05f, 48, 6);
    GameObject* r = kit::shape("turntableRing", world, ring.build("turntableRing"), {-0.62f, 0.03f, -0.4f});
    // A torus is built standing up, as the tyres in the rack are, so a quarter turn about x lays
    // it flat round the turntable.
    r->transform()->setLocalEulerAngles({90, 0, 0});
  }
}

// A round arrow button at the side of the row.
engine::ui::Button* arrowButton(const char* name, engine::Transform* parent, const char* caption, float side,
                                BikeListCtr* list, void (BikeListCtr::*handler)()) {
  // The sign of `side` picks the screen edge and also the direction of the inset: -1 anchors at
  // the left edge and shifts by +28, 1 anchors at the right edge and shifts by -28. Both move
  // inwards.
  Vec2 anchor{side < 0 ? 0.0f : 1.0f, 0.5f};
  auto* b = kit::button(name, parent,
                        {.anchor = anchor,
                         .pos = {side * -28, 170},
                         .size = {140, 140},
                         .color = Color(1, 1, 1, 0.92f),
                         .owner = list,
                         .onClick = [list, handler] { (list->*handler)(); }});
  // A radius of 70 is half the 140 size, which turns the square into a circle.
  b->gameObject()->component<ui::Image>()->setRounded(70, Color::white());
  // The arrow is a label of its own instead of the button's caption, so it can be nudged 4
  // outwards and 6 up to look centred in the circle.
  auto* l = kit::label(
      "caption", b->transform(),
      {.text = caption, .pos = {side * 4, 6}, .size = {140, 140}, .fontSize = 90, .color = palette::textDark});
  l->shadowColor = Color(0, 0, 0, 0);
  return b;
}

// A padlock: shackle ring over a body.
void padlock(engine::Transform* panel) {
  // The body fills the lower 86 of the 140 height and the shackle the upper 90, so they overlap by
  // 36 and read as one piece.
  GameObject* lock = kit::node("lock", panel, {0, 0.5f}, {70, -10}, {110, 140});
  auto* shackle = kit::node("shackle", lock->transform(), kTop, {0, 0}, {80, 90})->add<ui::Image>();
  shackle->setRounded(40, palette::finishBanner);
  // The hole is a dark shape laid on the shackle, not a real opening, so its colour has to suit
  // the dark panel behind it.
  auto* hole = kit::node("hole", shackle->transform(), kCentre, {0, -6}, {44, 60})->add<ui::Image>();
  hole->setRounded(22, Color::fromHex(0x2A2F45));
  kit::panel("body", lock->transform(),
             {.anchor = kBottom, .size = {110, 86}, .color = palette::finishBanner, .radius = 18});
}

// A label without the kit's soft shadow, for text on the light panels.
ui::Label* flatLabel(const char* name, engine::Transform* parent, const kit::LabelDef& def) {
  ui::Label* l = kit::label(name, parent, def);
  l->shadowColor = Color(0, 0, 0, 0);
  return l;
}

// A caption along the top of a browsing panel ("YOUR BIKE", "FOR SALE").
void panelCaption(const char* name, engine::Transform* panel, const char* text) {
  flatLabel(name, panel,
            {.text = text,
             .anchor = kTop,
             .pos = {0, -18},
             .size = {900, 50},
             .fontSize = 34,
             .color = Color::fromHex(0x8D99AE)});
}

// One of the three browsing panels along the bottom, by the shown bike's state.
ui::Image* statePanel(const char* name, engine::Transform* parent, Color color) {
  // All the state panels get the same place and size, so switching from one to another swaps the
  // content without moving anything. They overlap completely, which is why only one should be
  // active at a time.
  return kit::panel(name, parent,
                    {.anchor = kBottom, .pos = {0, 110}, .size = {960, 250}, .color = color, .radius = 50});
}

// A wide button along the bottom of a browsing panel, `side` -1 left or +1 right.
ui::Button* panelButton(const char* name, engine::Transform* panel, const char* caption, float side, Color color,
                        BikeListCtr* list, void (BikeListCtr::*handler)()) {
  // At 215 from the centre and 400 wide, a button covers 15 to 415 on its side. That leaves 30
  // between a left and a right button, and 65 to the edge of the 960 wide panel.
  return kit::button(name, panel,
                     {.caption = caption,
                      .anchor = kBottom,
                      .pos = {215 * side, 30},
                      .size = {400, 140},
                      .color = color,
                      .fontSize = 62,
                      .owner = list,
                      .onClick = [list, handler] { (list->*handler)(); }});
}

// A button of the painting bar along the bottom, `slot` -1, 0 or +1 from the centre.
void paintButton(const char* name, engine::Transform* parent, const char* caption, float slot, Color color,
                 PaintCtr* painter, std::function<void()> onClick) {
  // Slots are 345 apart and buttons 310 wide, so the gaps are 35. The outer edges lie at 500 from
  // the centre, inside the 540 half width of the 1080 layout.
  kit::button(name, parent,
              {.caption = caption,
               .anchor = kBottom,
               .pos = {345 * slot, 100},
               .size = {310, 130},
               .color = color,
               .fontSize = 52,
               .owner = painter,
               .onClick = std::move(onClick)});
}

// ---- the parts, in the order the scene makes them ----------------------------------------------

GameObject* garageWorld(const GarageSceneDef& def) {
  GameObject* world = empty("Garage", nullptr);
  kit::lights(world->transform(), def.lighting);
  garageSet(world->transform());
  GameObject* cam =
      kit::camera("Main Camera", world->transform(), def.cameraAt, {0, 0, 0}, def.background, def.fieldOfView);
  // Aiming comes after placing, since the direction depends on where the camera stands.
  cam->transform()->lookAt(def.cameraLooksAt);
  // A narrow phone sees the bike as wide as a 9:16 one does, never cut at the sides; landscape
  // comes closer, so the bike fills about half the height, clear of the top bar and the hint.
  auto* fit = cam->add<CameraWidthFit>();
  fit->camera = cam->component<engine::Camera>();
  // The fit works from the same field of view the camera was created with; passing a different one
  // here would change the framing the scene definition asks for.
  fit->baseFov = def.fieldOfView;
  fit->widestView = def.widestView;
  return world;
}

// One holder per bike of the catalogue; each model carries mesh colliders on the paint layer
// with its own uv2 atlas.
BikeListCtr* bikeList(engine::Transform* world) {
  GameObject* listObject = empty("BikeList", world);
  for (int i = 0; i < models::kBikeCount; ++i) {
    GameObject* holder = empty("BikeContainer", listObject->transform());
    holder->add<BikeContainer>();
    // The loop index picks the model, so the holders' order under the list is the catalogue's
    // order of bikes.
    models::buildBike(i, holder->transform());
  }
  return listObject->add<BikeListCtr>();
}

// The painter with its brush, and the spray can that follows the brush with its mist.
PaintCtr* painter(engine::Transform* world, BikeListCtr* list) {
  auto* painter = empty("PaintCtr", world)->add<PaintCtr>();
  // The link goes both ways: the painter takes the bike's texture from the list and returns to it
  // after a save or cancel, and the list can reach the painter.
  painter->_bikeListCtr = list;
  list->_paintCtr = painter;
  auto brush = std::make_shared<engine::Texture>(64, 64, engine::TextureFormat::RGBA8);
  // PaintCtr::Init reads its brush from this texture if it is at least brushSize in both
  // directions, and otherwise makes a disc of its own. Both come from softDiscBrush.
  brush->setPixels32(paint::softDiscBrush(64));
  brush->name = "brush";
  painter->_brush = brush;
  auto box = kit::boxMesh({1, 1, 1});
  GameObject* can = empty("paintCan", world);
  // The can's origin is the point being painted, because stampAt moves it to the ray's hit. The
  // parts therefore sit about 0.25 towards the camera, so the can hovers in front of the surface
  // instead of inside it. The body is 0.3 high and ends at y 0.15, just where the cap begins; the
  // label is slightly wider than the body so that it shows.
  const std::tuple<const char*, Color, Vec3, Vec3> parts[] = {
      {"canBody", palette::barrierRed, {0, 0, -0.25f}, {0.12f, 0.3f, 0.12f}},
      {"canLabel", Color::white(), {0, -0.02f, -0.25f}, {0.125f, 0.1f, 0.125f}},
      {"canCap", palette::metal, {0, 0.18f, -0.25f}, {0.08f, 0.06f, 0.08f}}};
  for (const auto& [name, color, at, scale] : parts)
    kit::solid(name, can->transform(), box, color, at)->transform()->setLocalScale(scale);
  auto* spray = empty("paintVFX", can->transform(), {0, 0.2f, -0.2f})->add<engine::ParticleSystem>();
  // The mist must not start by itself: PaintCtr plays it when a stroke begins and stops it when
  // the stroke ends. Its colour is set by PaintCtr::SetColor.
  spray->configure({.playOnAwake = false,
                    .startLifetime = {0.2f, 0.35f},
                    .startSpeed = {1.5f, 2.5f},
                    .startSize = {0.04f, 0.08f},
                    .rateOverTime = 60,
                    .shapeAngle = 12});
  painter->paintCan = can->transform();
  painter->paintVFX = spray;
  return painter;
}

// Browsing: back, the arrows, and the panel of the shown bike's state (owned, for sale, locked).
void browsingUi(engine::Transform* canvas, BikeListCtr* list) {
  GameObject* select = kit::node("selectMainUI", canvas, kCentre, {0, 0}, {1080, 1920});
  // The size given above is only the design size; stretching makes the node follow the canvas, so
  // children anchored to an edge stay at the real screen edge.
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

  auto* owned = statePanel("state_0_UI", select->transform(), palette::panelLight);
  panelCaption("ownedT", owned->transform(), "YOUR BIKE");
  panelButton("confirmBtn", owned->transform(), "RIDE", -1, palette::button, list, &BikeListCtr::OnConfirmBtn);
  panelButton("paintBtn", owned->transform(), "PAINT", 1, palette::accent, list, &BikeListCtr::OnPaintBtn);
  list->state_0_UI = owned->gameObject();

  auto* forSale = statePanel("state_1_UI", select->transform(), palette::panelLight);
  panelCaption("forSaleT", forSale->transform(), "FOR SALE");
  auto* coin = kit::panel(
      "coin", forSale->transform(),
      {.anchor = kBottom, .pos = {-380, 52}, .size = {96, 96}, .color = palette::finishBanner, .radius = 48});
  flatLabel("coinMark", coin->transform(), {.text = "$", .size = {96, 96}, .fontSize = 60, .color = palette::textDark});
  list->costT = flatLabel("costT", forSale->transform(),
                          {.text = "0",
                           .anchor = kBottom,
                           .pos = {-150, 40},
                           .size = {340, 120},
                           .fontSize = 80,
                           .color = palette::textDark});
  // The coin's right edge is at -332 and this label's left edge at -320. Left alignment keeps that
  // gap of 12 whether the price is short or long.
  list->costT->horizontal = ui::HorizontalAlign::Left;
  list->buyBtn = panelButton("buyBtn", forSale->transform(), "BUY", 1, palette::button, list, &BikeListCtr::OnBuyBtn);
  kit::addButtonLook(list->buyBtn.get());
  list->state_1_UI = forSale->gameObject();

  auto* locked = statePanel("state_2_UI", select->transform(), palette::panel);
  padlock(locked->transform());
  // Created without text, and shifted right to leave room for the padlock at the left edge.
  list->unlocklvT = kit::label("unlocklvT", locked->transform(),
                               {.pos = {70, 0}, .size = {760, 140}, .fontSize = 68, .color = palette::text});
  list->state_2_UI = locked->gameObject();
}

// The colour swatches; the chosen one (which cannot be pressed again) wears a check mark, and a
// grey rim behind each keeps the white one visible on the light panel.
void colorPanel(engine::Transform* paintUI, PaintCtr* painter, const GarageSceneDef& def) {
  auto* panel =
      kit::panel("ColorPanel", paintUI,
                 {.anchor = kBottom, .pos = {0, 270}, .size = {1020, 280}, .color = palette::panelLight, .radius = 50});
  std::vector<ui::Image*> swatches;
  for (size_t i = 0; i < def.sprayColors.size(); ++i) {
    // Five columns 196 apart, centred on the panel, in two rows. Swatch 0 is at (-392, 64), swatch
    // 4 at (392, 64), and swatch 7 falls in column 2 of the lower row, at (0, -64). A longer
    // palette would need a third row here.
    const float x = -392.0f + 196.0f * static_cast<float>(i % 5);
    const float y = i < 5 ? 64.0f : -64.0f;
    const Color color = Color::fromHex(def.sprayColors[i]);
    kit::panel("colorRim", panel->transform(),
               {.pos = {x, y}, .size = {124, 124}, .color = Color::fromHex(0xC9CFDB), .radius = 62});
    auto* b = kit::button("colorBtn", panel->transform(), {.pos = {x, y}, .size = {112, 112}, .color = color});
    // The swatch's colour lives on its image, where OnColorChoose reads it, so the button tints
    // stay neutral. A white disabled tint matters most: the chosen swatch is a disabled button and
    // must still show its true colour.
    b->normalColor = Color::white();
    b->pressedColor = Color(0.85f, 0.85f, 0.85f, 1);
    b->disabledColor = {1, 1, 1, 1};
    auto* img = b->gameObject()->component<ui::Image>();
    img->setRounded(56, color);
    auto* mark = kit::label("chosenMark", b->transform(),
                            {.text = "\u2713",
                             .size = {112, 112},
                             .fontSize = 70,
                             .color = def.sprayColors[i] == 0xFFFFFF ? palette::textDark : palette::text});
    mark->outlineWidth = 2;
    mark->outlineColor = Color(0, 0, 0, 0.35f);
    auto* look = b->gameObject()->add<kit::ButtonLook>();
    look->button = b;
    look->disabledMarker = mark->gameObject();
    // No colour is chosen when the scene opens, so every check mark starts hidden.
    mark->gameObject()->setActive(false);
    swatches.push_back(img);
  }
  // Added once the swatches exist, because its onWake collects the buttons below it.
  auto* colors = panel->gameObject()->add<ColorPanelCtr>();
  colors->_paintCtr = painter;
  for (ui::Image* img : swatches) {
    engine::Ref<ui::Image> ref = img;
    // The listeners need the panel controller, so they are attached in a second pass. Each one
    // remembers its own image, which tells OnColorChoose both the colour and the button to
    // disable.
    img->gameObject()->component<ui::Button>()->onClick.addListener(
        colors, [colors, ref] { colors->OnColorChoose(ref.get()); });
  }
}

// Painting: the hint along the top, the swatches and the cancel / clear / save bar.
void paintingUi(engine::Transform* canvas, BikeListCtr* list, PaintCtr* painter, const GarageSceneDef& def) {
  GameObject* paintUI = kit::node("paintMainUI", canvas, kCentre, {0, 0}, {1080, 1920});
  // Stretched like the browsing root, so the hint keeps to the top edge and the buttons to the
  // bottom one on any screen shape.
  paintUI->component<ui::RectTransform>()->stretch();
  list->paintMainUI = paintUI;
  auto* hint =
      kit::panel("paintHint", paintUI->transform(),
                 {.anchor = kTop, .pos = {0, -220}, .size = {820, 130}, .color = palette::panel, .radius = 40});
  // Two lines where the text size floor makes one too wide for a narrow screen.
  kit::label(
      "paintHintT", hint->transform(),
      {.text = "Pick a colour, then drag on the bike", .size = {800, 130}, .fontSize = 38, .color = palette::text})
      ->wrap = true;
  // The swatch panel starts 270 above the bottom edge, while the buttons below cover 100 to 230,
  // so the two leave 40 between them.
  colorPanel(paintUI->transform(), painter, def);
  paintButton("cancelBtn", paintUI->transform(), "CANCEL", -1, palette::barrierRed, painter,
              [painter] { painter->OnCancelBtn(); });
  paintButton("clearBtn", paintUI->transform(), "CLEAR", 0, Color::fromHex(0x7A86A8), painter,
              [painter] { painter->OnClearBtn(); });
  paintButton("saveBtn", paintUI->transform(), "SAVE", 1, palette::button, painter,
              [painter] { painter->OnSaveBtn(); });
}

}  // namespace

void buildGarageSceneWith(const GarageSceneDef& def) {
  // Held until the function returns, so it spans the pointer wiring as well as the creation of the
  // objects. Keep it as the first statement.
  engine::Runtime::ActivationBatch batch;
  GameObject* world = garageWorld(def);
  BikeListCtr* list = bikeList(world->transform());
  PaintCtr* paint = painter(world->transform(), list);
  list->buyVFX = burst("buyVFX", world->transform(), {-0.6f, 1.2f, -0.4f}, palette::finishBanner, 60);

  GameObject* canvas = kit::canvas("GarageCanvas");
  browsingUi(canvas->transform(), list);
  // How the last painting save went: a short line under the top of the screen, over both modes.
  auto* notice =
      kit::panel("saveNotice", canvas->transform(),
                 {.anchor = kTop, .pos = {0, -290}, .size = {900, 90}, .color = palette::panel, .radius = 40});
  // The label has to stay a direct child of the notice panel: PaintCtr shows and hides the panel
  // by asking the label for its parent.
  paint->saveNoticeT =
      kit::label("saveNoticeT", notice->transform(), {.size = {880, 90}, .fontSize = 34, .color = palette::text});
  notice->gameObject()->setActive(false);
  paintingUi(canvas->transform(), list, paint, def);
}

void buildGarageScene() { buildGarageSceneWith(GarageSceneDef{}); }

void setupGarageScreen() {
  // Both values come from static functions, so the report can be filled even when no garage scene
  // is loaded.
  engine::report::provide("paintings", [] { return nlohmann::json(PaintCtr::savedPaintings()); });
  engine::report::provide("paintings_total", [] { return nlohmann::json(PaintCtr::savedPaintingCount()); });
}
