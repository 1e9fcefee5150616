/*
 * Builds the boot scene in code: the game controller with its top bar, the SDK object and the
 * camera. The controller also receives two factories, so that the save notice and the damaged-save
 * dialog are made only when it calls them. Registration is separate: it installs sounds, the paint
 * layer's name and two report keys that read the preferences, then passes the current runtime to
 * registerScreens.
 */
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

// The painter refers to this layer by name, so the name set in registerGameScenes must stay equal
// to PaintCtr::paintLayer.
constexpr int kPaintLayer = 8;

}  // namespace

void buildBootScene() {
  // Scoped to the whole function, so the batch closes only after the fields set below, such as
  // bikeInfo and the label references, have been assigned.
  engine::Runtime::ActivationBatch batch;
  GameObject* root = GameObject::create("GameCtr");
  auto* info = root->add<BikeInfo>();
  auto* game = root->add<GameCtr>();
  game->bikeInfo = info;

  GameObject* top = kit::canvas("TopUI", 10);
  top->transform()->setParent(root->transform(), false);
  auto* bar = kit::panel("TopBar", top->transform(),
                         {.anchor = kTop, .pos = {0, -20}, .size = {1040, 130}, .color = palette::panel, .radius = 50});
  auto* lv =
      kit::panel("LvBadge", bar->transform(),
                 {.anchor = {0, 0.5f}, .pos = {130, 0}, .size = {220, 100}, .color = palette::accent, .radius = 50});
  game->lvT = kit::label("lvT", lv->transform(),
                         {.text = "<size=-6>Lv</size> 1", .size = {220, 100}, .fontSize = 56, .color = palette::text});
  // The coin, then the money starting right of it with room for nine digits.
  auto* coin = kit::panel(
      "Coin", bar->transform(),
      {.anchor = {1, 0.5f}, .pos = {-510, 0}, .size = {80, 80}, .color = palette::finishBanner, .radius = 40});
  kit::label("coinMark", coin->transform(),
             {.text = "$", .size = {80, 80}, .fontSize = 52, .color = palette::textDark});
  game->moneyT = kit::label(
      "moneyT", bar->transform(),
      {.text = "0", .anchor = {1, 0.5f}, .pos = {-40, 0}, .size = {450, 100}, .fontSize = 64, .color = palette::text});
  // Left-aligned so that the first digit stays beside the coin as the amount grows.
  game->moneyT->horizontal = engine::ui::HorizontalAlign::Left;
  game->TopUI = top;

  // Made only when the progress cannot be written (read-only folder, full disk), so a normal
  // run holds no extra objects.
  engine::Ref<GameObject> rootRef = root;
  // The controller keeps this function after buildBootScene has returned, so it captures a Ref and
  // tests it at each call; with the root gone it returns nullptr and builds nothing.
  game->makeSaveNotice = [rootRef]() -> GameObject* {
    if (!rootRef) return nullptr;
    GameObject* notice = kit::canvas("SaveNoticeUI", 20);
    notice->transform()->setParent(rootRef->transform(), false);
    auto* panel =
        kit::panel("SaveNotice", notice->transform(),
                   {.anchor = kTop, .pos = {0, -180}, .size = {1000, 110}, .color = palette::barrierRed, .radius = 40});
    kit::label("saveNoticeT", panel->transform(),
               {.text = GameCtr::kSaveNoticeText, .size = {960, 110}, .fontSize = 36, .color = palette::text});
    return notice;
  };

  // Made only at the launch that found the save unreadable.
  game->makeDamagedSaveDialog = [rootRef](const std::string& text) -> GameObject* {
    if (!rootRef) return nullptr;
    GameObject* dialog = kit::canvas("DamagedSaveUI", 30);
    dialog->transform()->setParent(rootRef->transform(), false);
    // A dimming backdrop over the whole screen takes the taps meant for the game behind it.
    auto* dim = kit::panel("DamagedSaveDim", dialog->transform(),
                           {.size = {6000, 6000}, .color = engine::Color(0, 0, 0, 0.6f), .radius = 0});
    // Without this flag the backdrop would only darken the screen, and taps would go through to
    // what lies behind.
    dim->raycastTarget = true;
    auto* panel =
        kit::panel("DamagedSave", dim->transform(), {.size = {900, 560}, .color = palette::panel, .radius = 40});
    kit::label("damagedSaveT", panel->transform(),
               {.text = text, .pos = {0, 70}, .size = {820, 360}, .fontSize = 40, .color = palette::text});
    // The OK handler also holds a Ref. It switches the dialog off and does not destroy it, so the
    // object returned to the caller still exists after the press.
    engine::Ref<GameObject> dialogRef = dialog;
    kit::button("damagedSaveOk", panel->transform(),
                {.caption = "OK",
                 .anchor = {0.5f, 0},
                 .pos = {0, 110},
                 .size = {320, 130},
                 .color = palette::accent,
                 .owner = dialog,
                 .onClick = [dialogRef] {
                   if (dialogRef) dialogRef->setActive(false);
                 }});
    return dialog;
  };

  GameObject* sdkObject = GameObject::create("SDK");
  auto* sdk = sdkObject->add<DiveZevuvOzovUrOzuDuzERU>();
  sdk->IronSourceID = "crankset-local";

  kit::camera("Main Camera", nullptr, {0, 1, -10}, {0, 0, 0}, palette::sky);
}

void registerGameScenes() {
  engine::layers::setName(kPaintLayer, "paintCanvas");
  // Passed as a function and not called here, which leaves it to game_sounds when the bank is
  // built.
  game_sounds::install(makeSoundBank);
  engine::report::provide("save", [] {
    nlohmann::json j = nlohmann::json::object();
    // The values are read when the report is made. A key that was never stored becomes null, so
    // the report can tell a missing entry from a stored 0.
    for (const char* key : {"nowLv", "money", "lv_sta", "lv_speed", "lv_income", "playerBikeID", "ifShowRaceBtn"})
      j[key] = engine::Prefs::hasKey(key) ? nlohmann::json(engine::Prefs::getInt(key)) : nlohmann::json();
    j["bikeInfo"] =
        engine::Prefs::hasKey("bikeInfo") ? nlohmann::json(engine::Prefs::getString("bikeInfo")) : nlohmann::json();
    return j;
  });
  // The same preference as bikeInfo under "save", but without the presence test: a missing key
  // gives whatever getString returns for it, not null.
  engine::report::provide("owned", [] { return nlohmann::json(engine::Prefs::getString("bikeInfo")); });
  // Last, so that sounds, layer name and report keys are in place before the screens' own setup
  // runs.
  registerScreens(engine::Runtime::current());
}
