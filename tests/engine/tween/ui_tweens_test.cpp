/*
 * Runs UI tweens on a rect, a canvas group and a label, first through to their exact end values,
 * then cut short by killTarget() or by destroying the widget.
 */
#include "engine/tween/ui_tweens.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/ui/ui.h"

using namespace engine;
namespace tw = engine::tween;

namespace {

TEST(UiTweens, DriveWidgetValuesAndDieWithTheWidget) {
  Runtime rt;
  GameObject* panel = ui::createUiObject("panel", nullptr);
  ui::RectTransform* rect = ui::rectOf(panel);
  rect->setAnchoredPosition({30, -100});
  auto* group = panel->add<ui::CanvasGroup>();
  auto* label = ui::createUiObject("label", panel->transform())->add<ui::Label>();
  label->color = Color(1, 1, 1, 0);

  // From -100 to 0 in 0.4 s, so one 0.1 s frame gives -100 + 100 * 0.25 = -75.
  tw::anchoredY(rect, 0, 0.4f).withEase(tw::Ease::Linear);
  tw::alpha(group, 0, 0.4f);
  tw::alpha(label, 1, 0.2f).withEase(tw::Ease::Linear);
  rt.frame(0.1);
  EXPECT_NEAR(rect->anchoredPosition().y, -75, 1e-3f);
  EXPECT_EQ(rect->anchoredPosition().x, 30);  // x is left alone
  EXPECT_NEAR(label->color.a, 0.5f, 1e-5f);
  EXPECT_EQ(label->color.r, 1);
  for (int i = 0; i < 3; ++i) rt.frame(0.1);
  EXPECT_EQ(rect->anchoredPosition(), Vec2(30, 0));
  EXPECT_EQ(group->alpha, 0);
  EXPECT_EQ(label->color, Color::white());

  tw::Tween move = tw::anchoredPosition(rect, {0, 500}, 1);
  tw::Tween tint = tw::color(label, Color::red(), 1).onFinished([] { FAIL() << "the label is gone"; });
  rt.frame(0.1);
  // The earlier tween on rect has run out, so only move is counted.
  EXPECT_EQ(tw::killTarget(rect), 1);
  EXPECT_FALSE(move.isActive());
  destroy(label->gameObject());
  // 1.2 s outlasts the 1 s tint, so a tween that outlived its label would have reached FAIL().
  for (int i = 0; i < 12; ++i) rt.frame(0.1);
  EXPECT_FALSE(tint.isActive());
  EXPECT_FALSE(tw::alpha(static_cast<ui::CanvasGroup*>(nullptr), 1, 1).isActive());
}

}  // namespace
