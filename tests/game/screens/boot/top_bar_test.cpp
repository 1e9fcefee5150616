#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/ui/ui.h"
#include "game/screens/boot/boot_scene.h"
#include "game/shell/game_ctr.h"

// Nine digits of money fit their label and stay clear of the coin beside it.
TEST(TopBar, NineDigitsOfMoneyClearTheCoin) {
  engine::Runtime rt;
  buildBootScene();
  GameCtr* game = GameCtr::_self.get();
  ASSERT_TRUE(game && game->moneyT);
  engine::ui::Label* money = game->moneyT.get();
  money->setText("999999999");
  rt.frame(1.0 / 60);
  engine::GameObject* coin = engine::GameObject::find("Coin");
  ASSERT_TRUE(coin);
  const auto coinCorners = coin->component<engine::ui::RectTransform>()->worldCorners();
  const auto moneyCorners = money->rectTransform()->worldCorners();
  EXPECT_GE(moneyCorners[0].x, coinCorners[2].x);
  EXPECT_LE(money->preferredWidth(), money->rectTransform()->rect().width);
  EXPECT_EQ(money->horizontal, engine::ui::HorizontalAlign::Left);
}
