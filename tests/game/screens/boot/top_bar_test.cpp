#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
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

// The dialog the player sees when the save could not be read: on screen over the game with the
// kept file's name, and closed by its OK button.
TEST(DamagedSaveDialog, NamesTheKeptFileAndClosesOnOk) {
  const auto dir = std::filesystem::temp_directory_path() / ("crankset-boot-dialog-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "prefs.sqlite") << "garbage, not a store";
  engine::log::setStderrEnabled(false);
  {
    engine::Runtime rt;
    (void)engine::Prefs::open(dir / "prefs.sqlite");
    rt.registerScene(GameCtr::roomScene, {"room", [] {}});
    buildBootScene();
    rt.frame(1.0 / 60);
    engine::GameObject* dialog = engine::GameObject::find("DamagedSaveUI");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->activeInHierarchy());
    engine::GameObject* text = engine::GameObject::find("damagedSaveT");
    ASSERT_TRUE(text);
    const std::string shown = text->component<engine::ui::Label>()->text();
    EXPECT_NE(shown.find(engine::Prefs::keptAside().filename().string()), std::string::npos) << shown;
    engine::GameObject* ok = engine::GameObject::find("damagedSaveOk");
    ASSERT_TRUE(ok);
    ok->component<engine::ui::Button>()->onClick.invoke();
    rt.frame(1.0 / 60);
    EXPECT_FALSE(dialog->activeSelf());
  }
  engine::log::setStderrEnabled(true);
  std::filesystem::remove_all(dir);
}
