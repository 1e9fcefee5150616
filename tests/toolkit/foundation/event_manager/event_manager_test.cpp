/*
 * Checks that raising one of the EventManager events calls the listeners of that event and passes
 * the arguments on unchanged. Listeners write what they receive into one shared list, so a single
 * comparison covers the order, the values and the absence of stray calls. The events are shared by
 * the whole process, so every listener added is removed again.
 */
#include "toolkit/foundation/event_manager/event_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"

namespace {

using Pelmar::EventManager;

// Every game moment is its own event: a raise reaches the listeners of that event only, with
// its arguments as raised.
TEST(EventManager, EachGameMomentReachesItsOwnListenersWithItsArguments) {
  engine::Runtime rt;
  std::vector<std::string> heard;
  auto hScene = EventManager::SceneChange.add(
      [&](const std::string& name, bool on) { heard.push_back("scene " + name + (on ? " on" : " off")); });
  auto hGold = EventManager::GoldChange.add(
      [&](bool add, int amount) { heard.push_back("gold " + std::string(add ? "+" : "-") + std::to_string(amount)); });
  auto hNext = EventManager::GameNext.add([&] { heard.push_back("next"); });
  auto hEnemy = EventManager::EnemyType.add(
      [&](engine::Transform* t, const std::string& kind) { heard.push_back(t->gameObject()->name() + " " + kind); });

  engine::GameObject* enemy = engine::GameObject::create("Orc");
  EventManager::SceneChange.raise("Level2", false);
  EventManager::GameLevelUp.raise();  // nobody listens
  EventManager::GoldChange.raise(true, 25);
  EventManager::GameNext.raise();
  EventManager::EnemyType.raise(enemy->transform(), "boss");
  EXPECT_EQ(heard, (std::vector<std::string>{"scene Level2 off", "gold +25", "next", "Orc boss"}));

  // The listeners refer to the local list, so they must be gone before it is destroyed. Remove
  // returns true when the handle was still registered.
  EXPECT_TRUE(EventManager::SceneChange.remove(hScene));
  EXPECT_TRUE(EventManager::GoldChange.remove(hGold));
  EXPECT_TRUE(EventManager::GameNext.remove(hNext));
  EXPECT_TRUE(EventManager::EnemyType.remove(hEnemy));
  EXPECT_TRUE(EventManager::SceneChange.empty());
  engine::destroyImmediate(enemy);
}

}  // namespace
