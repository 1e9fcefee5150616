#include <gtest/gtest.h>

#include <string>

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "game/screens/boot/boot_scene.h"

// Every screen declared in CMake is registered under its build index with its name and builds
// its own world; the screens' setups have provided their report keys before any scene loads.
TEST(ScreenRegistration, EachBuildIndexLoadsItsScreen) {
  engine::Runtime rt;
  registerGameScenes();
  const nlohmann::json report = engine::report::build();
  for (const char* key : {"races", "racers", "paintings", "save"}) EXPECT_TRUE(report.contains(key)) << key;

  struct Case {
    int index;
    const char* name;
    const char* root;
  };
  const Case cases[] = {{0, "Boot", "GameCtr"}, {1, "Room", "Room"}, {2, "Race", "RaceWorld"}, {3, "Garage", "Garage"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(rt.hasScene(c.index)) << c.name;
    rt.loadSceneImmediate(c.index);
    EXPECT_EQ(rt.activeSceneName(), c.name);
    EXPECT_TRUE(engine::GameObject::find(c.root)) << c.name;
  }
  EXPECT_FALSE(rt.hasScene(4));
}
