/*
 * Checks the small UI components on a canvas, mostly by setting fields, running a frame so that
 * they start, and then acting through toggles, clicks or screen settings. Several components find
 * their parts by child name through SetDefault or OnValidate, so the object names used here are
 * part of what is tested. State outside the runtime, such as event handlers and screen insets, is
 * put back by the test that changed it.
 */
#include "toolkit/ui/ui_helpers/ui_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/vscript/vscript.h"
#include "toolkit/foundation/event_manager/event_manager.h"

using namespace engine;
using namespace Pelmar;

namespace {

// The runtime is built as a member before SetUp creates the canvas in it, and the objects are
// released with it rather than by the tests.
class UiHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvasObject = GameObject::create("canvas");
    canvas = canvasObject->add<ui::Canvas>();
  }
  GameObject* uiObject(const char* name) { return ui::createUiObject(name, canvasObject->transform()); }
  Runtime rt;
  GameObject* canvasObject = nullptr;
  ui::Canvas* canvas = nullptr;
};

// Uses no fixture, because each run needs a Runtime of its own while the preference file and the
// list of raised events carry on between runs.
TEST(UIButtonSave, TheSavedStateFlipsOnEachClickAndSurvivesARestart) {
  const auto dir = files::dataDir() / ("button-test-" + newGuid());
  std::filesystem::create_directories(dir);
  std::vector<std::string> raised;
  auto handle = EventManager::SaveTrigger.add(
      [&](const std::string& key, bool on) { raised.push_back(key + (on ? " on" : " off")); });
  // One run: the button with its "Open" and "Close" children; returns which one shows.
  auto run = [&](int clicks) {
    Runtime rt;
    EXPECT_TRUE(Prefs::open(dir / "prefs.sqlite"));
    auto* o = GameObject::create("sound");
    GameObject::create("Open", o->transform());
    GameObject::create("Close", o->transform());
    o->add<ui::Button>();
    auto* save = o->add<UIButtonSave>();
    save->fieldID = "sound";
    // Nothing here assigns open and close: the component finds them as the children of those
    // names, which must therefore exist by now.
    save->SetDefault();
    rt.frame(1.0 / 60);
    for (int i = 0; i < clicks; ++i) o->component<ui::Button>()->onClick.invoke();
    rt.frame(1.0 / 60);
    // The two parts are joined, so both showing would give "openclose" and neither an empty
    // string; either fails the comparison.
    return std::string(save->open->gameObject()->activeSelf() ? "open" : "") +
           (save->close->gameObject()->activeSelf() ? "close" : "");
  };
  EXPECT_EQ(run(1), "close");  // fresh: on, and one click turns it off
  EXPECT_EQ(run(0), "close");  // kept across the restart
  EXPECT_EQ(run(1), "open");
  // The state is raised once at every start and once per click: on, off in the first run, off in
  // the second, off, on in the third.
  EXPECT_EQ(raised, (std::vector<std::string>{"sound on", "sound off", "sound off", "sound off", "sound on"}));
  // The handler refers to the local list and must not outlive it.
  EventManager::SaveTrigger.remove(handle);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(UiHelpersTest, TheHealthBarTurnsLowAtThirtyPercentOfItsMaximum) {
  auto* health = uiObject("health")->add<UIHealth>();
  health->healthSlider = uiObject("slider")->add<ui::Slider>();
  health->fill = uiObject("fill")->add<ui::Image>();
  health->number = uiObject("number")->add<ui::Label>();
  // Sets the maximum and fills the bar, so the limit is 30 in the cases below.
  health->SetDefault(100);
  EXPECT_EQ(health->healthSlider->value(), 100);
  struct Case {
    float value;
    bool low;
  };
  // Exactly 30 already counts as low. The final 100 follows a 0 and shows that the normal colour
  // returns.
  for (const Case& c : {Case{30, true}, Case{30.1f, false}, Case{0, true}, Case{100, false}}) {
    health->UpdateHealth(c.value);
    EXPECT_EQ(health->fill->color, c.low ? health->low : health->normal) << c.value;
  }
  health->UpdateNumber("42");
  EXPECT_EQ(health->number->text(), "42");
  health->ShowNumber(false);
  EXPECT_FALSE(health->number->gameObject()->activeSelf());
}

TEST_F(UiHelpersTest, TheSafeAreaOffsetShiftsInCanvasUnitsAndNothingWithoutANotch) {
  // Both axes give the same scale, 720 / 360 = 1280 / 640 = 2, so it makes no difference which one
  // the scaler matches.
  canvasObject->add<ui::CanvasScaler>()->referenceResolution = {360, 640};  // 2 pixels a unit on 720 x 1280
  Screen::setSize(720, 1280);
  struct Case {
    Screen::SafeInsets insets;
    bool xOrY, add;
    Vec2 expected;  // from (10, 20)
  };
  // In the last case 60 px / 2 = 30 units move y from 20 to 50; the 100 in the second field plays
  // no part.
  const Case cases[] = {
      {{0, 0, 0, 0}, true, true, {10, 20}},      // no notch: unchanged
      {{80, 0, 0, 0}, true, true, {50, 20}},     // 80 px at the left = 40 units
      {{80, 0, 0, 0}, true, false, {-30, 20}},   // subtracted
      {{0, 100, 0, 60}, false, true, {10, 50}},  // y: the bottom inset (the origin is at the bottom)
  };
  for (const Case& c : cases) {
    Screen::setSafeInsets(c.insets);
    // A new object per case, so that every shift starts from (10, 20) and is applied by a
    // component starting under the current insets.
    auto* o = uiObject("bar");
    ui::rectOf(o)->setAnchoredPosition({10, 20});
    auto* view = o->add<SafeScreenRectView>();
    view->XorY = c.xOrY;
    view->add = c.add;
    rt.frame(1.0 / 60);
    const Vec2 p = ui::rectOf(o)->anchoredPosition();
    EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
  }
  // The insets are global and would otherwise shift rectangles in later tests.
  Screen::setSafeInsets({});
}

TEST_F(UiHelpersTest, ALabelFacesTheCameraHeadingWithItsTiltOrKeepsItsParentsRotation) {
  auto* camObject = GameObject::create("cam");
  camObject->setTag(Camera::kMainTag);
  camObject->add<Camera>();
  camObject->transform()->setEulerAngles({0, 60, 0});
  auto* parent = GameObject::create("rider");
  parent->transform()->setLocalEulerAngles({0, 20, 0});
  auto* label = GameObject::create("name", parent->transform())->add<UiLookAtCamera>();
  // The label takes the rotation it has at this point, 20 degrees from its parent, as the one to
  // keep. Simply inheriting would give 100 after the turn below.
  rt.frame(1.0 / 60);
  parent->transform()->setLocalEulerAngles({0, 100, 0});  // the rider turns; the label does not
  rt.frame(1.0 / 60);
  EXPECT_NEAR(label->transform()->eulerAngles().y, 20, 1e-3f);
  // A tilt switches the label to the camera: x comes from this field and the heading of 60 from
  // the camera, no longer from the rider.
  label->x = 30;
  rt.frame(1.0 / 60);
  EXPECT_NEAR(label->transform()->eulerAngles().x, 30, 1e-3f);
  EXPECT_NEAR(label->transform()->eulerAngles().y, 60, 1e-3f);
}

TEST_F(UiHelpersTest, TogglesSwitchTheJoystickGraphicsAndMoveRectanglesAndBack) {
  auto* map = uiObject("UIMap");
  // The names and nesting matter: OnValidate looks these objects up, as no field is assigned by
  // hand. It must also find this toggle while it is inactive, and switches it on.
  auto* stickToggle = ui::createUiObject("ToggleJoystickAndNote", map->transform());
  stickToggle->setActive(false);
  stickToggle->add<ui::Toggle>();
  ui::createUiObject("Note", map->transform());
  auto* stick = ui::createUiObject("Dynamic Joystick", map->transform());
  auto* back = ui::createUiObject("Background", stick->transform());
  back->add<ui::Image>();
  ui::createUiObject("Handle", back->transform())->add<ui::Image>();
  ui::createUiObject("ToggleUIMoveDown", map->transform())->add<ui::Toggle>();

  auto* display = uiObject("display")->add<JoystickDisplay>();
  display->OnValidate();
  ASSERT_TRUE(display->toggle.get());
  EXPECT_TRUE(stickToggle->activeSelf());
  // The two images are the stick's background and the handle nested inside it.
  EXPECT_EQ(display->hides.size(), 2u);
  auto* move = uiObject("move")->add<UIMoveDown>();
  move->OnValidate();
  auto* panel = uiObject("panel");
  ui::rectOf(panel)->setAnchoredPosition({0, 300});
  move->list = {ui::rectOf(panel), ui::rectOf(uiObject("extra"))};
  move->positions = {Vec3(360, 100, 0)};  // one short: only the pairs both lists have move
  // The first frame connects the toggles and records where the panel stands, so the lists must be
  // filled before it.
  rt.frame(1.0 / 60);
  const Vec3 start = panel->transform()->position();

  // Off makes the stick's images transparent through their alpha and deactivates the note; their
  // objects stay active.
  display->toggle->setIsOn(false);
  EXPECT_EQ(display->hides[1]->color.a, 0);
  EXPECT_FALSE(display->note->activeSelf());
  // The panel has not moved yet, so going back leaves it in place.
  move->toggle->setIsOn(false);  // toggles start on
  EXPECT_EQ(panel->transform()->position(), start);
  move->toggle->setIsOn(true);
  // The given positions are world positions, not anchored ones, and are taken over in one step.
  EXPECT_EQ(panel->transform()->position(), Vec3(360, 100, 0));
  move->toggle->setIsOn(false);
  EXPECT_EQ(panel->transform()->position(), start);
  display->toggle->setIsOn(true);
  EXPECT_EQ(display->hides[0]->color, Color::white());
}

TEST_F(UiHelpersTest, TheTriggerManagerRaisesShowAndHideOnItsOwnObjectWithTheName) {
  auto* door = UITriggerManager::Instance();
  std::vector<std::string> heard;
  auto listen = [&](const char* event) {
    // The event name is captured by value because the parameter ends with this call; the text it
    // points to is a literal and lasts.
    return vscript::HookCallback(door->gameObject(), event, [&heard, event](std::span<const vscript::Value> args) {
      heard.push_back(std::string(event) + " " + *args[0].asString());
    });
  };
  // The hooks are held in variables for the rest of the test, so they are still in place when the
  // events are raised.
  auto show = listen("ShowUI");
  auto hide = listen("HideUI");
  // Listens for the same event on another object; an event sent to everyone would add "other" to
  // the list.
  vscript::HookCallback elsewhere(GameObject::create("other"), "ShowUI",
                                  [&](std::span<const vscript::Value>) { heard.push_back("other"); });
  door->Show("Shop");
  // Show with false is the same as Hide, hence the second entry "HideUI Shop".
  door->Show("Shop", false);
  door->Hide("Map");
  EXPECT_EQ(heard, (std::vector<std::string>{"ShowUI Shop", "HideUI Shop", "HideUI Map"}));
}

TEST_F(UiHelpersTest, TheNameLabelShowsItsTargetsName) {
  auto* show = uiObject("label")->add<UIShowName>();
  show->nameText = show->gameObject()->add<ui::Label>();
  show->target = GameObject::create("Skull Crusher")->transform();
  // The name is copied to the label on a frame, so label and target are set first.
  rt.frame(1.0 / 60);
  EXPECT_EQ(show->nameText->text(), "Skull Crusher");
}

}  // namespace
