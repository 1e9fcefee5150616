#include "game/screens/boot/boot_scene.h"

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/content/palette.h"
#include "game/content/scene_parts.h"
#include "game/content/shell_kit.h"
#include "game/content/sound_bank.h"
#include "game/shell/game_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/sdk_wrapper.h"

using engine::GameObject;
namespace kit = shell_kit;
using scene_parts::kCentre;
using scene_parts::kTop;

namespace {

constexpr int kPaintLayer = 8;

}  // namespace

void buildBootScene() {
  engine::Runtime::ActivationBatch batch;
  GameObject* root = GameObject::create("GameCtr");
  auto* info = root->add<BikeInfo>();
  auto* game = root->add<GameCtr>();
  game->bikeInfo = info;

  GameObject* top = kit::canvas("TopUI", 10);
  top->transform()->setParent(root->transform(), false);
  auto* bar = kit::panel("TopBar", top->transform(), kTop, {0, -20}, {1040, 130}, palette::panel, 50);
  auto* lv = kit::panel("LvBadge", bar->transform(), {0, 0.5f}, {130, 0}, {220, 100}, palette::accent, 50);
  game->lvT =
      kit::label("lvT", lv->transform(), "<size=-6>Lv</size> 1", kCentre, {0, 0}, {220, 100}, 56, palette::text);
  // The coin, then the money starting right of it with room for nine digits.
  auto* coin = kit::panel("Coin", bar->transform(), {1, 0.5f}, {-510, 0}, {80, 80}, palette::finishBanner, 40);
  kit::label("coinMark", coin->transform(), "$", kCentre, {0, 0}, {80, 80}, 52, palette::textDark);
  game->moneyT = kit::label("moneyT", bar->transform(), "0", {1, 0.5f}, {-40, 0}, {450, 100}, 64, palette::text);
  game->moneyT->horizontal = engine::ui::HorizontalAlign::Left;
  game->TopUI = top;

  // Made only when the progress cannot be written (read-only folder, full disk), so a normal
  // run holds no extra objects.
  engine::Ref<GameObject> rootRef = root;
  game->makeSaveNotice = [rootRef]() -> GameObject* {
    if (!rootRef) return nullptr;
    GameObject* notice = kit::canvas("SaveNoticeUI", 20);
    notice->transform()->setParent(rootRef->transform(), false);
    auto* panel = kit::panel("SaveNotice", notice->transform(), kTop, {0, -180}, {1000, 110}, palette::barrierRed, 40);
    kit::label("saveNoticeT", panel->transform(), GameCtr::kSaveNoticeText, kCentre, {0, 0}, {960, 110}, 36,
               palette::text);
    return notice;
  };

  GameObject* sdkObject = GameObject::create("SDK");
  auto* sdk = sdkObject->add<DiveZevuvOzovUrOzuDuzERU>();
  sdk->IronSourceID = "crankset-local";

  kit::camera("Main Camera", nullptr, {0, 1, -10}, {0, 0, 0}, palette::sky);
}

void registerGameScenes() {
  engine::layers::setName(kPaintLayer, "paintCanvas");
  game_sounds::install(makeSoundBank);
  engine::report::provide("save", [] {
    nlohmann::json j = nlohmann::json::object();
    for (const char* key : {"nowLv", "money", "lv_sta", "lv_speed", "lv_income", "playerBikeID", "ifShowRaceBtn"})
      j[key] = engine::Prefs::hasKey(key) ? nlohmann::json(engine::Prefs::getInt(key)) : nlohmann::json();
    j["bikeInfo"] =
        engine::Prefs::hasKey("bikeInfo") ? nlohmann::json(engine::Prefs::getString("bikeInfo")) : nlohmann::json();
    return j;
  });
  engine::report::provide("owned", [] { return nlohmann::json(engine::Prefs::getString("bikeInfo")); });
  registerScreens(engine::Runtime::current());
}
