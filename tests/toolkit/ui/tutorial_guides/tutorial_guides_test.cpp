/*
 * Exercises the tutorial arrow, the tutorial line and the finish zone through the static
 * EventManager events that connect them to the game. Guides are given their references before they
 * wake or start, then an event activates them and frames move them. Handlers a test adds to an
 * event capture its locals, so they are removed before the test ends.
 */
#include "toolkit/ui/tutorial_guides/tutorial_guides.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/line_renderer.h"
#include "toolkit/foundation/event_manager/event_manager.h"
#include "toolkit/ui/camera_follower/camera_follower.h"

using namespace engine;
using namespace Pelmar;

namespace {

// The runtime is the first member, so it exists before the constructor creates objects and is
// destroyed last. The closing frame starts the guide with its fields already set.
struct ArrowScene {
  Runtime rt;
  LevelTutorialArrow* guide = nullptr;
  Transform* follower = nullptr;
  Transform* target = nullptr;
  GameObject* arrow = nullptr;
  ArrowScene() {
    follower = GameObject::create("follower")->transform();
    target = GameObject::create("target")->transform();
    target->setPosition({10, 0, 0});
    guide = GameObject::create("guide")->add<LevelTutorialArrow>();
    arrow = GameObject::create("arrow", guide->transform());
    arrow->setActive(false);
    guide->follower = follower;
    guide->target = target;
    guide->arrow = arrow;
    rt.frame(1.0 / 60);
  }
};

TEST(LevelTutorialArrow, WakesOnlyForTrueThenPointsFromTheFollowerAndHidesWithinReach) {
  ArrowScene s;
  EventManager::GameType(false);
  s.rt.frame(1.0 / 60);
  EXPECT_FALSE(s.guide->started());
  EXPECT_FALSE(s.arrow->activeSelf());

  EventManager::GameType(true);
  // The event shows the arrow at once, with no frame in between.
  EXPECT_TRUE(s.arrow->activeSelf());
  s.follower->setPosition({0, 0, 4});
  // Turning comes before moving: from the origin the target lies exactly along x. Had it moved to
  // z = 3.33 first, the dot product would be only about 0.95.
  s.rt.frame(1.0 / 60);  // faces the target from where it was, then covers 50/60 of the way
  EXPECT_NEAR(s.guide->transform()->position().z, 4 * 50.0f / 60, 1e-3f);
  EXPECT_NEAR(glm::dot(s.guide->transform()->forward(), Vec3(1, 0, 0)), 1, 1e-4f);

  struct Case {
    float distance;
    bool shown;
  };
  // Reach is measured from the follower, not from the guide gliding behind it: in the first case
  // the guide has only got to about x = 7.5, 2.56 away from the target, yet the arrow hides. The
  // second case also shows that a hidden arrow comes back.
  for (const Case& c : {Case{1, false}, Case{1.01f, true}, Case{0.5f, false}}) {  // closeDistance 1: at 1 it hides
    s.follower->setPosition(s.target->position() - Vec3(c.distance, 0, 0));
    s.rt.frame(1.0 / 60);
    EXPECT_EQ(s.arrow->activeSelf(), c.shown) << c.distance;
  }
}

TEST(LevelTutorialArrow, WithoutAFollowerItStaysWithTheCameraPivotAndADestroyedOneHearsNothing) {
  ArrowScene s;
  auto* pivotGuide = GameObject::create("pivot guide")->add<LevelTutorialArrow>();
  s.rt.frame(1.0 / 60);
  EXPECT_EQ(pivotGuide->follower.get(), CameraFollowerCenter::Instance()->transform());
  destroy(s.guide->gameObject());
  // Lets the destruction go through before the event is raised; a subscription left behind would
  // be called on a dead guide.
  s.rt.frame(1.0 / 60);
  EventManager::GameType(true);  // reaches only the live guide
  EXPECT_TRUE(pivotGuide->started());
}

TEST(LevelTutorialLine, StartsOnAnyGameStartFollowsItsTargetAndHidesWithoutOne) {
  Runtime rt;
  auto* player = GameObject::create("player")->transform();
  auto* target = GameObject::create("target")->transform();
  player->setPosition({1, 5, 2});
  target->setPosition({7, 3, 10});
  LevelTutorialLine* guide = nullptr;
  {
    // Waking is held back until this scope closes. Without the batch, add() would wake the guide
    // while line, player and target are still null.
    Runtime::ActivationBatch batch;  // fields set before the wake, as a scene would
    auto* o = GameObject::create("line");
    guide = o->add<LevelTutorialLine>();
    guide->line = o->add<LineRenderer>();
    guide->player = player;
    guide->target = target;
  }
  EXPECT_EQ(LevelTutorialLine::Current.get(), guide);
  EXPECT_EQ(guide->TargetPoint()->position(), player->position());
  // Switched off by hand so that the check below can only pass if the event turned it on.
  guide->line->setEnabled(false);
  rt.frame(1.0 / 60);
  EventManager::GameType(false);  // any value starts it
  EXPECT_TRUE(guide->line->enabled());
  for (int i = 0; i < 180; ++i) rt.frame(1.0 / 60);  // the guide point glides after the target
  const auto& p = guide->line->positions;
  ASSERT_EQ(p.size(), 2u);
  // Both ends are laid at height 0.1, whatever the heights of player (5) and target (3).
  EXPECT_EQ(p[0], Vec3(1, 0.1f, 2));
  EXPECT_NEAR(p[1].x, 7, 0.05f);
  EXPECT_FLOAT_EQ(p[1].y, 0.1f);
  // The ends are about (6, 8) apart in x and z, a distance of 10, so the material receives about
  // 50.
  EXPECT_NEAR(guide->line->material()->getFloat(LevelTutorialLine::Distance), 5 * glm::distance(p[0], p[1]), 1e-3f);

  // Changing the target acts immediately; no frame is needed for the line to hide or return.
  guide->ChangeTarget(nullptr);
  EXPECT_FALSE(guide->line->enabled());
  guide->ChangeTarget(target);
  EXPECT_TRUE(guide->line->enabled());
}

TEST(FinalPart, EachQualifyingEntryRaisesTheWin) {
  Runtime rt;
  int wins = 0;
  auto handle = EventManager::GameWinOrFail.add([&](bool win) { wins += win; });
  auto* zone = GameObject::create("finish");
  zone->add<physics::BoxCollider>()->setIsTrigger(true);
  // The layer field is a bit mask: bit 3 admits objects on layer 3, and the bird on layer 0 is
  // left out.
  zone->add<FinalPart>()->layer = 1u << 3;
  auto runner = [](const char* name, int layer, float z) {
    auto* o = GameObject::create(name);
    o->setLayer(layer);
    o->transform()->setPosition({0, 0, z});
    // Kinematic bodies are not pulled away by gravity and stay where the test puts them.
    o->add<physics::Rigidbody>()->setIsKinematic(true);
    o->add<physics::SphereCollider>();
    return o;
  };
  runner("player", 3, -5);
  runner("rival", 3, -8);
  runner("bird", 0, -5);
  // The runners spend some frames outside first, so that the jump into the zone counts as an
  // entry.
  for (int i = 0; i < 5; ++i) rt.frame(1.0 / 60);
  for (const char* name : {"player", "rival", "bird"}) GameObject::find(name)->transform()->setPosition({0, 0, 0});
  for (int i = 0; i < 5; ++i) rt.frame(1.0 / 60);
  // One win for each of the two runners on layer 3; remaining inside for the other frames adds
  // none.
  EXPECT_EQ(wins, 2);
  EventManager::GameWinOrFail.remove(handle);
}

}  // namespace
