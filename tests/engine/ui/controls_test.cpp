/*
 * Checks how sliders and toggles hold a value, show it through a graphic and report changes. The
 * slider tests share a fixture whose listener logs notified values in changes; the toggle test
 * keeps its own log.
 */
#include <cmath>

#include "ui_fixture.h"

using namespace uitest;

struct SliderTest : UiFixture {
  Slider* slider = nullptr;
  RectTransform* fill = nullptr;
  std::vector<float> changes;
  void SetUp() override {
    UiFixture::SetUp();
    slider = boxWith<Slider>("Slider", Vec2(0), Vec2(600, 60));
    // The fill is sized through its anchors, so this stretched parent stands for the whole
    // 600-wide track.
    GameObject* area = createUiObject("Fill Area", slider->transform());
    rectOf(area)->stretch();
    GameObject* f = createUiObject("Fill", area->transform());
    fill = rectOf(f);
    fill->stretch();
    f->add<Image>();
    slider->fillRect = fill;
    slider->onValueChanged.addListener([this](float v) { changes.push_back(v); });
  }
};

TEST_F(SliderTest, ValueIsClampedRoundedAndNotifiedOnlyOnChange) {
  slider->setRange(0, 6);
  struct Step {
    float set;
    float expected;
  };
  // Infinity is not clamped to 6: like NaN it leaves the slider at 0, and neither adds to changes.
  const Step steps[] = {{3, 3}, {9, 6}, {-2, 0}, {NAN, 0}, {INFINITY, 0}, {2.5f, 2.5f}};
  for (const Step& s : steps) {
    slider->setValue(s.set);
    EXPECT_EQ(slider->value(), s.expected) << "set " << s.set;
  }
  EXPECT_EQ(changes, (std::vector<float>{3, 6, 0, 2.5f}));

  slider->setWholeNumbers(true);
  EXPECT_EQ(slider->value(), 3);  // 2.5 rounds away from zero
  slider->setValue(4.4f);
  EXPECT_EQ(slider->value(), 4);

  slider->setValueWithoutNotify(1);
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(changes.back(), 4);

  // Narrowing the range pulls the value in.
  slider->setRange(2, 3);
  EXPECT_EQ(slider->value(), 2);
  EXPECT_EQ(changes.back(), 2);
}

TEST_F(SliderTest, FillFollowsTheValueAndAnEmptyRangeIsSafe) {
  slider->setRange(0, 25);
  slider->setValue(5);
  // 5 / 25 = 0.2 of the track, and 0.2 * 600 = 120 wide.
  EXPECT_NEAR(fill->anchorMax().x, 0.2f, 1e-6f);
  EXPECT_NEAR(fill->worldCorners()[2].x - fill->worldCorners()[0].x, 120, 0.01f);
  // With both ends equal the fraction would be 0 / 0, so it has to come out as 0 to keep NaN out
  // of the anchor.
  slider->setRange(1, 1);
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(slider->normalizedValue(), 0);
  EXPECT_FALSE(std::isnan(fill->anchorMax().x));
}

TEST_F(SliderTest, PressAndDragSetTheValue) {
  slider->setRange(0, 100);
  // The track spans x 240 to 840, so 390 is 150 / 600 along it.
  down(Vec2(540 - 150, 960));  // a quarter along the 600-wide track
  EXPECT_NEAR(slider->value(), 25, 0.01f);
  move(Vec2(540 + 450, 960));  // past the end
  up(Vec2(540 + 450, 960));
  EXPECT_EQ(slider->value(), 100);
  slider->setInteractable(false);
  // The middle of the track would set 50 if the slider still reacted.
  down(Vec2(540, 960));
  up(Vec2(540, 960));
  EXPECT_EQ(slider->value(), 100);
}

struct ToggleTest : UiFixture {};

TEST_F(ToggleTest, SettingTheSameValueDoesNotNotify) {
  Toggle* toggle = boxWith<Toggle>("Toggle", Vec2(0), Vec2(120, 120));
  Image* check = box("Check", Vec2(0), Vec2(80, 80), toggle->transform());
  toggle->graphic = check;
  std::vector<bool> seen;
  toggle->onValueChanged.addListener([&](bool v) { seen.push_back(v); });

  EXPECT_TRUE(toggle->isOn());
  toggle->setIsOn(true);
  EXPECT_TRUE(seen.empty());
  toggle->setIsOn(false);
  EXPECT_EQ(seen, std::vector<bool>{false});
  EXPECT_EQ(check->tint().a, 0);
  // The check follows the state even when listeners are not told, so seen keeps its one entry.
  toggle->setIsOnWithoutNotify(true);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(check->tint().a, 1);
  EXPECT_EQ(seen.size(), 1u);
  tap(Vec2(540, 960));  // a click flips it
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}
