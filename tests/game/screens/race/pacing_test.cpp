// The pacing lessons: the record of the last three places, the hint line that teaches until most
// of them are wins, and the stamina gauge's rest / go rhythm.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/models/racer.h"
#include "game/screens/race/stamina_hint.h"
#include "game/shell/recent_races.h"

namespace {

// A field counts only when the whole of it reads as a plausible place: in the last row "x", the
// empty field, 0, -3, 100 and the "1 " with a trailing space are dropped, which leaves {1, 1}.
// Winning most takes at least two wins, so a lone "1" is not enough.
TEST(RecentRaces, KeepsTheLastThreePlacesAndReadsDamageAsMissing) {
  struct Case {
    const char* stored;
    std::vector<int> places;
    bool wonMost;
  };
  const Case cases[] = {
      {"", {}, false},
      {"1", {1}, false},
      {"1,1", {1, 1}, true},
      {"4,1,2", {4, 1, 2}, false},
      {"1,4,1", {1, 4, 1}, true},
      {"1,1,4,2", {1, 4, 2}, false},  // only the last three count
      {"1,x,,0,1,-3,100,1 ", {1, 1}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recent_races::parse(c.stored), c.places) << c.stored;
    EXPECT_EQ(recent_races::wonMost(recent_races::parse(c.stored)), c.wonMost) << c.stored;
  }

  engine::Runtime rt;
  engine::log::setStderrEnabled(false);
  // The process id keeps test processes that run side by side out of each other's files; the first
  // remove_all clears what an earlier run with the same id left behind.
  const auto dir = std::filesystem::temp_directory_path() / ("crankset-pacing-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  engine::files::setDataDir(dir);
  // Four places go in, so the oldest, 2, falls off the front.
  for (int place : {2, 1, 4, 1}) recent_races::record(place);
  EXPECT_EQ(engine::Prefs::getString(recent_races::kKey), "1,4,1");
  std::filesystem::remove_all(dir);
}

class PacingTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
  // Null until build() runs. The hint line test destroys these objects after each case, so there
  // they are valid only until the next build().
  Racer* racer = nullptr;
  StaminaHint* hint = nullptr;
  engine::Transform* gauge = nullptr;
  engine::GameObject* line = nullptr;

  void SetUp() override {
    engine::log::setStderrEnabled(false);
    dir_ = std::filesystem::temp_directory_path() / ("crankset-pacing-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    engine::files::setDataDir(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The record is stored before the hint component exists, so the hint finds this case's places
  // whenever it reads them. The closing frame lets the new components start before a test looks at
  // them.
  void build(const char* recentPlaces) {
    engine::Prefs::setString(recent_races::kKey, recentPlaces);
    auto* o = engine::GameObject::create("player");
    racer = o->add<Racer>();
    racer->_maxStamina = 6;
    racer->_stamina = 6;
    racer->ifGameStar = true;
    auto* canvas = engine::GameObject::create("canvas");
    canvas->add<engine::ui::Canvas>();
    gauge = engine::GameObject::create("staminaGauge", canvas->transform())->transform();
    line = engine::GameObject::create("hintLine", canvas->transform());
    hint = canvas->add<StaminaHint>();
    hint->racer = racer;
    hint->staminaGauge = gauge;
    hint->hintLine = line;
    hint->cueLabel = engine::GameObject::create("cue", canvas->transform())->add<engine::ui::Label>();
    frames(1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(1.0 / 60);
  }
  // The gauge's largest scale over `n` frames at stamina `s`.
  float peakScaleAt(float s, int n) {
    float peak = 0;
    for (int i = 0; i < n; ++i) {
      // Stamina is written again before each frame, so nothing the racer does in a frame can add
      // up. Some callers ignore the result and use this just to hold a level for n frames.
      racer->_stamina = s;
      frames(1);
      peak = std::max(peak, gauge->localScale().x);
    }
    return peak;
  }

 private:
  std::filesystem::path dir_;
};

TEST_F(PacingTest, TheGaugeAsksForARestAsStaminaRunsLowAndSaysGoWhenItIsBack) {
  build("");
  EXPECT_EQ(hint->cue(), StaminaHint::Cue::None);
  EXPECT_EQ(peakScaleAt(5, 60), 1) << "no pulse with stamina to spare";
  EXPECT_GT(peakScaleAt(1.5f, 60), 1.1f) << "low: the gauge pulses";
  EXPECT_EQ(hint->cue(), StaminaHint::Cue::Rest);
  EXPECT_EQ(hint->cueLabel->text(), StaminaHint::kRestText);
  EXPECT_TRUE(hint->cueLabel->gameObject()->activeSelf());
  peakScaleAt(2.5f, 30);
  EXPECT_EQ(hint->cue(), StaminaHint::Cue::Rest) << "still resting while it comes back";
  // The cue has memory: 2.5 kept Rest on after the low of 1.5, and one frame at 3, half of the
  // full 6, turns it to Go.
  peakScaleAt(3, 1);
  EXPECT_EQ(hint->cue(), StaminaHint::Cue::Go);
  EXPECT_EQ(hint->cueLabel->text(), StaminaHint::kGoText);
  // 100 frames are about 1.7 s, long enough for Go to end by itself.
  peakScaleAt(4, 100);
  EXPECT_EQ(hint->cue(), StaminaHint::Cue::None);
  EXPECT_FALSE(hint->cueLabel->gameObject()->activeSelf());
  EXPECT_EQ(gauge->localScale().x, 1) << "back to its size";
}

// The line teaches until the player has won most of their last three races.
TEST_F(PacingTest, TheHintLineShowsUntilMostOfTheLastThreeRacesAreWon) {
  struct Case {
    const char* recent;
    bool teaches;
  };
  for (Case c : {Case{"", true}, Case{"1", true}, Case{"1,4,2", true}, Case{"1,3,1", false}, Case{"4,1,1", false}}) {
    build(c.recent);
    EXPECT_EQ(hint->teaching(), c.teaches) << c.recent;
    racer->_stamina = 0;
    frames(1);
    EXPECT_EQ(line->activeSelf(), c.teaches) << c.recent;
    EXPECT_EQ(hint->cue(), StaminaHint::Cue::Rest) << "the gauge shows the rhythm either way; " << c.recent;
    // At 3 the line goes even for a player who is still being taught: it needs both low stamina
    // and too few wins.
    racer->_stamina = 3;
    frames(1);
    EXPECT_FALSE(line->activeSelf()) << c.recent;
    // The cases share one runtime, so the racer and the canvas must go before the next build() or
    // the old hint would keep running beside the new one.
    engine::destroyImmediate(racer->gameObject());
    engine::destroyImmediate(hint->gameObject());
  }
}

}  // namespace
