// A level: a board of hexagon tiles under an orthographic camera. Drag across tiles to select
// them (they light up) and the player token walks to the last one, with the camera pivot gliding
// after it; or switch dragging to panning and pan and zoom by hand (pinch or wheel). An arrow and
// a ground line point to the gold finish tile, which raises the win and opens the store review
// stand-in's dialog. Rivals carry health bars and name labels with random user names; the sound
// button keeps its state across runs; the quality level and the measured frame rate are shown.
// examples/level/touch.input is a touch session to play with --input (a pinch, then a drag).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/sdk/sdk.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/event_manager/event_manager.h"
#include "toolkit/input/finger_zoom/finger_zoom.h"
#include "toolkit/input/select_tile/select_tile.h"
#include "toolkit/ui/camera_follower/camera_follower.h"
#include "toolkit/ui/quality_level/quality_level.h"
#include "toolkit/ui/review_game/review_game.h"
#include "toolkit/ui/tutorial_guides/tutorial_guides.h"
#include "toolkit/ui/ui_helpers/ui_helpers.h"
#include "toolkit/ui/user_names/user_names.h"

using namespace engine;
using namespace Pelmar;

namespace {

constexpr int kRadius = 5;          // rings of tiles around the centre
constexpr float kTileSize = 1.0f;   // hexagon circumradius
constexpr int kTileLayer = 8;       // what the selection ray hits
constexpr int kPlayerLayer = 9;     // what the finish zone counts
constexpr float kWalkSpeed = 3.0f;  // units a second
// The wide view's orthographic size: the whole board between the title and the controls.
constexpr float kWideSize = 11.5f;
const Color kTileColor = Color::fromHex(0x3E6E8E);
const Color kLitColor = Color::fromHex(0x7FE3FF);
const Color kFinishColor = Color::fromHex(0xFFC83D);

Vec3 axialToWorld(int q, int r) {
  return {kTileSize * 1.5f * float(q), 0, kTileSize * std::sqrt(3.0f) * (float(r) + float(q) * 0.5f)};
}

// A flat-topped hexagonal prism, 0.3 high, its top at y = 0.
std::shared_ptr<Mesh> hexMesh() {
  static std::shared_ptr<Mesh> shared = [] {
    std::vector<Vec3> pos, normals;
    std::vector<uint32_t> idx;
    auto corner = [](int i, float y) {
      const float a = float(i) * 3.14159265f / 3;
      return Vec3(std::cos(a) * kTileSize * 0.94f, y, std::sin(a) * kTileSize * 0.94f);
    };
    auto face = [&](std::vector<Vec3> ring, Vec3 n) {
      const uint32_t base = uint32_t(pos.size());
      for (const Vec3& p : ring) {
        pos.push_back(p);
        normals.push_back(n);
      }
      for (uint32_t i = 1; i + 1 < ring.size(); ++i) {
        const Vec3 fn = glm::cross(ring[i] - ring[0], ring[i + 1] - ring[0]);
        if (glm::dot(fn, n) > 0)
          idx.insert(idx.end(), {base, base + i, base + i + 1});
        else
          idx.insert(idx.end(), {base, base + i + 1, base + i});
      }
    };
    std::vector<Vec3> top;
    for (int i = 0; i < 6; ++i) top.push_back(corner(i, 0));
    face(top, {0, 1, 0});
    for (int i = 0; i < 6; ++i) {
      const Vec3 a = corner(i, 0), b = corner(i + 1, 0);
      const Vec3 mid = (a + b) * 0.5f;
      face({a, b, corner(i + 1, -0.3f), corner(i, -0.3f)}, glm::normalize(Vec3(mid.x, 0, mid.z)));
    }
    auto m = std::make_shared<Mesh>("hex");
    m->setVertices(std::move(pos));
    m->setNormals(std::move(normals));
    m->setTriangles(std::move(idx));
    return m;
  }();
  return shared;
}

// A tile lights up when selected and fades back over three seconds.
class Tile : public Component, public ISelectTile {
 public:
  Color base = kTileColor;
  float lit = 0;
  bool SelectItem(Transform* last) override {
    (void)last;
    lit = 1;
    return true;
  }
  void ClearSelect() override { lit = 0; }

 protected:
  void onUpdate() override {
    if (lit <= 0) return;
    lit = std::max(lit - Time::deltaTime() / 3, 0.0f);  // three seconds to fade
    const float k = lit;
    examples::setColor(gameObject(), {base.r + (kLitColor.r - base.r) * k, base.g + (kLitColor.g - base.g) * k,
                                      base.b + (kLitColor.b - base.b) * k, 1});
  }
};

// Walks to `goal` on the ground at a steady speed.
class Walker : public Component {
 public:
  Vec3 goal{0};
  float speed = kWalkSpeed;

 protected:
  void onUpdate() override {
    Vec3 p = transform()->position();
    const Vec3 to{goal.x - p.x, 0, goal.z - p.z};
    const float d = glm::length(to);
    const float step = speed * Time::deltaTime();
    transform()->setPosition(d <= step ? Vec3(goal.x, p.y, goal.z) : p + to / d * step);
  }
};

struct Rival {
  Walker* walker = nullptr;
  UIHealth* health = nullptr;
  ui::RectTransform* card = nullptr;
  float hp = 100;
};

struct State {
  std::vector<Vec3> tiles;
  Walker* player = nullptr;
  Transform* finish = nullptr;
  std::vector<Rival> rivals;
  CameraFollowerCenter* follower = nullptr;
  VirtualCamera* rig = nullptr;
  FingerZoomManager* zoom = nullptr;
  PlayerSelectTileController* select = nullptr;
  ui::Toggle* dragSelects = nullptr;
  ui::Label* info = nullptr;
  std::deque<float> frameTimes;
  bool won = false;
  bool demo = false;
  std::string sound = "on";
} s;

ui::Label* label(Transform* parent, const std::string& text, Vec2 anchor, Vec2 position, Vec2 size, float fontSize,
                 Color color = Color::white(), const char* name = "Label") {
  auto* o = ui::createUiObject(name, parent);
  ui::rectOf(o)->place(anchor, position, size);
  auto* l = o->add<ui::Label>();
  l->fontSize = fontSize;
  l->color = color;
  l->outlineWidth = 2;
  l->setText(text);
  return l;
}

// A toggle row: a box with a check mark and a caption.
ui::Toggle* toggleRow(Transform* panel, const std::string& name, const std::string& caption, float y, bool on) {
  auto* row = ui::createUiObject(name, panel);
  ui::rectOf(row)->place({0, 1}, {14, y}, {300, 40});
  auto* box = ui::createUiObject("Box", row->transform());
  ui::rectOf(box)->place({0, 0.5f}, {0, 0}, {34, 34});
  box->add<ui::Image>()->setRounded(8, Color::fromHex(0xE8EEF4));
  auto* check = ui::createUiObject("Check", box->transform());
  ui::rectOf(check)->place({0.5f, 0.5f}, {0, 0}, {20, 20});
  auto* mark = check->add<ui::Image>();
  mark->setRounded(5, Color::fromHex(0x2E9BF0));
  auto* text = label(row->transform(), caption, {0, 0.5f}, {44, 0}, {250, 36}, 19);
  text->horizontal = ui::HorizontalAlign::Left;
  auto* toggle = row->add<ui::Toggle>();
  toggle->targetGraphic = box->component<ui::Image>();
  toggle->graphic = mark;
  toggle->setIsOnWithoutNotify(on);
  return toggle;
}

// What a finger would do in the picture: drag from the token across the board to the finish.
input::Script demoScript(Camera* cam, Vec3 from, Vec3 to) {
  input::Script script;
  const uint64_t start = Time::frameCount() + 1;
  auto screen = [&](Vec3 w) { return Vec2(cam->worldToScreenPoint(w)); };
  script.add(start, {input::Event::Kind::PointerDown, 0, screen(from), 0});
  const int steps = 28;
  for (int i = 1; i <= steps; ++i)
    script.add(start + uint64_t(i),
               {input::Event::Kind::PointerMove, 0, screen(from + (to - from) * (float(i) / float(steps))), 0});
  script.add(start + steps + 1, {input::Event::Kind::PointerUp, 0, screen(to), 0});
  return script;
}

void build(examples::Context& ctx) {
  s = {};
  sdk::review::setDialogShown(true);  // the win shows the stand-in dialog, in a picture too
  Camera* cam = ctx.camera();
  cam->orthographic = true;
  cam->orthographicSize = kWideSize;
  cam->backgroundColor = Color::fromHex(0x18222E);

  // The board, with the finish tile at one corner.
  auto* board = GameObject::create("Board");
  const int finishQ = -5, finishR = 2;
  for (int q = -kRadius; q <= kRadius; ++q)
    for (int r = std::max(-kRadius, -q - kRadius); r <= std::min(kRadius, -q + kRadius); ++r) {
      const Vec3 p = axialToWorld(q, r);
      const bool finish = q == finishQ && r == finishR;
      auto* o = examples::spawn(fmt::format("Tile {},{}", q, r), hexMesh(), finish ? kFinishColor : kTileColor, p,
                                Vec3(1), board->transform());
      o->setLayer(kTileLayer);
      auto* box = o->add<physics::BoxCollider>();
      box->setSize({1.6f, 0.3f, 1.6f});
      box->setCenter({0, -0.15f, 0});
      o->add<Tile>()->base = finish ? kFinishColor : kTileColor;
      s.tiles.push_back(p);
      if (finish) {
        auto* zone = GameObject::create("Finish", o->transform());
        zone->add<physics::BoxCollider>()->setIsTrigger(true);
        zone->component<physics::BoxCollider>()->setSize({1.2f, 2, 1.2f});
        zone->add<FinalPart>()->layer = 1u << kPlayerLayer;
        s.finish = o->transform();
      }
    }
  // The point the camera leans to: right of the board's middle, so the board sits left of the
  // panel of toggles.
  auto* centre = GameObject::create("Centre");
  centre->transform()->setPosition({10.0f, 0, 0});

  // The player token and three rivals.
  auto* player = examples::spawn("Player", examples::sphereMesh(), Color::fromHex(0xF2F2F2), {0, 0.45f, 0}, Vec3(0.8f));
  player->setLayer(kPlayerLayer);
  player->add<physics::Rigidbody>()->setIsKinematic(true);
  player->add<physics::SphereCollider>();
  s.player = player->add<Walker>();
  s.player->goal = {0, 0.45f, 0};
  const Color rivalColors[3] = {Color::fromHex(0xFF5A5F), Color::fromHex(0xB05BE0), Color::fromHex(0x9BC53D)};
  for (int i = 0; i < 3; ++i) {
    const Vec3 at = s.tiles[size_t(Random::range(0, int(s.tiles.size())))] + Vec3(0, 0.4f, 0);
    auto* o = examples::spawn(UserNames::GetRandomName(), examples::sphereMesh(), rivalColors[i], at, Vec3(0.7f));
    Rival rival;
    rival.walker = o->add<Walker>();
    rival.walker->goal = at;
    rival.walker->speed = 1.2f;
    // The card over the rival: its name and its health bar.
    auto* card = ui::createUiObject("Card", ctx.canvas()->transform());
    rival.card = ui::rectOf(card);
    rival.card->place({0, 0}, {0, 0}, {160, 44});
    auto* name = label(card->transform(), "", {0.5f, 1}, {0, -10}, {220, 24}, 18);
    auto* show = card->add<UIShowName>();
    show->nameText = name;
    show->target = o->transform();
    auto* bar = ui::createUiObject("Bar", card->transform());
    ui::rectOf(bar)->place({0.5f, 0}, {0, 6}, {120, 12});
    bar->add<ui::Image>()->setRounded(5, Color(0, 0, 0, 0.6f));
    auto* fillArea = ui::createUiObject("Fill", bar->transform());
    ui::rectOf(fillArea)->stretch({2, 2, 2, 2});
    auto* fill = fillArea->add<ui::Image>();
    auto* slider = bar->add<ui::Slider>();
    slider->fillRect = ui::rectOf(fillArea);
    slider->setInteractable(false);
    rival.health = card->add<UIHealth>();
    rival.health->healthSlider = slider;
    rival.health->fill = fill;
    rival.health->SetDefault(100);
    rival.health->UpdateHealth(100);
    s.rivals.push_back(rival);
  }

  // The camera rig: the pivot glides after the player and the centre; the rig looks down on it.
  s.rig = GameObject::create("Rig")->add<VirtualCamera>();
  s.rig->followOffset = {0, 20, -12};
  s.rig->positionDamping = 0.05f;
  s.rig->lens.orthographicSize = kWideSize;
  s.follower = CameraFollowerCenter::Instance();
  s.follower->myCamera = s.rig;
  s.follower->center = centre->transform();
  s.follower->player = player->transform();
  s.follower->smooth = 3;

  // Gestures and selection.
  s.zoom = FingerZoomManager::Instance();
  s.zoom->controlCamera = false;  // the rig has the camera while following
  s.select = PlayerSelectTileController::Instance();
  s.select->layer = 1u << kTileLayer;
  // A press on the panel or the dialog is for the UI: that press selects nothing (the pause drops
  // it), and the next press selects again.
  s.select->Before = [] {
    if (ui::isPointerOverUi()) s.select->Pause.Value(true);
  };
  s.select->SelectItem = [](bool selected, Transform* tile) {
    if (selected) s.player->goal = {tile->position().x, 0.45f, tile->position().z};
  };
  FingerZoomManager::AddOnStartTouch([](Vec2) {
    if (s.dragSelects && s.dragSelects->isOn()) s.zoom->CancelCamera();  // a drag selects instead of panning
  });
  FingerZoomManager::AddOnPinch([](float a, float b) {
    // While following, a pinch or the wheel zooms the rig's lens (the rig owns the camera).
    if (s.rig->isActiveAndEnabled() && b > 0)
      s.rig->lens.orthographicSize =
          std::clamp(s.rig->lens.orthographicSize * a / b, FingerZoomManager::kMinOrthographicSize,
                     FingerZoomManager::kMaxOrthographicSize);
  });

  // Guides to the finish.
  auto* arrowHolder = GameObject::create("Arrow");
  auto* arrowLevel = arrowHolder->add<LevelTutorialArrow>();
  auto* arrowBody = examples::spawn("ArrowBody", examples::cubeMesh(), kFinishColor, {0, 1.2f, 1.2f},
                                    Vec3(0.35f, 0.15f, 1.4f), arrowHolder->transform());
  arrowBody->setActive(false);
  arrowLevel->target = s.finish;
  arrowLevel->arrow = arrowBody;
  arrowLevel->rotationAnimated = true;
  arrowLevel->speedSmooth = 8;
  arrowLevel->closeDistance = 2;
  auto* lineObject = GameObject::create("Guide line");
  auto* guide = lineObject->add<LevelTutorialLine>();
  auto* line = lineObject->add<LineRenderer>();
  line->setWidth(0.18f);
  line->setColor(Color(1, 0.85f, 0.3f, 0.85f));
  line->setEnabled(false);
  guide->line = line;
  guide->player = player->transform();
  guide->target = s.finish;
  guide->y = 0.05f;
  EventManager::GameWinOrFail.add([](bool win) {
    if (!win || s.won) return;
    s.won = true;
    ReviewGame::Instance()->OpenReview();
  });

  // The panel of toggles at the bottom right, kept clear of a phone's bottom inset.
  auto* panel = ui::createUiObject("Panel", ctx.canvas()->transform());
  ui::rectOf(panel)->place({1, 0}, {-12, 12}, {330, 262});
  panel->add<ui::Image>()->setRounded(14, Color(0.05f, 0.08f, 0.12f, 0.78f));
  panel->add<SafeScreenRectView>()->XorY = false;
  s.follower->toggle = toggleRow(panel->transform(), "OnlyPlayer", "Follow the player only", -28, false);
  s.follower->moveToggle = toggleRow(panel->transform(), "Follow", "Camera follows", -74, true);
  auto* closeShot = GameObject::create("Close shot")->add<CloseShotCamera>();
  closeShot->vCamera = s.rig;
  closeShot->close = 3.5f;
  closeShot->toggle = toggleRow(panel->transform(), "Wide", "Wide view (off: close-up)", -120, true);
  s.dragSelects = toggleRow(panel->transform(), "DragSelects", "Drag selects (off: pans)", -166, true);
  s.follower->moveToggle->onValueChanged.addListener([](bool on) {
    s.rig->setEnabled(on);
    s.zoom->controlCamera = !on;
  });
  auto* soundButton = ui::createUiObject("Sound", panel->transform());
  ui::rectOf(soundButton)->place({0, 1}, {14, -214}, {300, 40});
  soundButton->add<ui::Image>()->setRounded(10, Color::fromHex(0x2B3A4C));
  label(soundButton->transform(), "Sound: on", {0.5f, 0.5f}, {0, 0}, {300, 36}, 19, Color::white(), "Open");
  label(soundButton->transform(), "Sound: off (saved)", {0.5f, 0.5f}, {0, 0}, {300, 36}, 19, Color::fromHex(0xFF8A8A),
        "Close");
  soundButton->add<ui::Button>();
  auto* save = soundButton->add<UIButtonSave>();
  save->fieldID = "example.level.sound";
  save->SetDefault();
  EventManager::SaveTrigger.add([](const std::string& key, bool on) {
    if (key == "example.level.sound") s.sound = on ? "on" : "off";
  });

  // Quality: the measured rate picks the level; the line at the top right shows both.
  GameObject::create("Quality")->add<QualityLevelManager>();
  s.info = label(ctx.canvas()->transform(), "", {1, 1}, {-16, -84}, {520, 30}, 20);
  s.info->horizontal = ui::HorizontalAlign::Right;
  ui::rectOf(s.info->gameObject())->setPivot({1, 1});

  // Without a script or a person, the picture gets a finger: a drag to the finish.
  s.demo = ctx.headless() && !input::playing();
}

void update(examples::Context& ctx) {
  Camera* cam = ctx.camera();
  if (Time::frameCount() == 2) EventManager::GameType(true);  // the level starts: guides wake
  if (s.select->Pause.Value() && !input::pointerHeld()) s.select->Pause.Value(false);
  if (s.demo && Time::frameCount() == 3)
    input::play(demoScript(cam, s.player->transform()->position(), s.finish->position()));

  // Rivals wander from tile to tile and lose health; their cards ride above them.
  for (Rival& r : s.rivals) {
    Transform* t = r.walker->transform();
    if (glm::distance(t->position(), r.walker->goal) < 0.05f)
      r.walker->goal = s.tiles[size_t(Random::range(0, int(s.tiles.size())))] + Vec3(0, 0.4f, 0);
    r.hp -= 9 * Time::deltaTime();
    if (r.hp <= 0) r.hp = 100;
    r.health->UpdateHealth(r.hp);
    const Vec3 p = cam->worldToScreenPoint(t->position() + Vec3(0, 0.7f, 0));
    r.card->setAnchoredPosition({p.x - 80, p.y});
  }

  s.frameTimes.push_back(Time::unscaledDeltaTime());
  if (s.frameTimes.size() > 30) s.frameTimes.pop_front();
  float sum = 0;
  for (float f : s.frameTimes) sum += f;
  const float fps = sum > 0 ? float(s.frameTimes.size()) / sum : 0;
  s.info->setText(fmt::format("Quality <color=#7FE3FF>{}</color> ({} of 0-5)  ·  {:.0f} fps",
                              QualitySettings::current().name, QualitySettings::level(), fps));
  const bool dialog = sdk::review::openDialog() != nullptr;
  ctx.setStatus(
      fmt::format("{}  ·  sound {}  ·  zoom {:.1f}",
                  s.won ? (dialog ? "<color=#FFC83D>You win!</color> Rate the game" : "<color=#FFC83D>You win!</color>")
                        : "Reach the gold tile",
                  s.sound, s.rig->isActiveAndEnabled() ? s.rig->lens.orthographicSize : cam->orthographicSize));
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "level";
  ex.title = "Level: touch camera, tiles and guides";
  ex.about =
      "a hex board: drag to select tiles, the token walks there with the camera following; pinch or wheel "
      "zooms; guides lead to the finish, which opens the review stand-in";
  ex.controls = {{"drag", "select tiles (or pan, with Drag selects off)"},
                 {"wheel / pinch", "zoom (within 0.01 .. 18)"},
                 {"toggles", "follow, close-up, drag mode; Sound is saved"}};
  ex.build = build;
  ex.update = update;
  return examples::run(argc, argv, ex);
}
