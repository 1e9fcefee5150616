#include "toolkit/input/select_tile/select_tile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

using namespace engine;
using Pelmar::PlayerSelectTileController;

namespace {

std::vector<std::string> g_log;

// A tile that accepts selection when `accepts`, and logs what it is asked.
struct Tile : Component, Pelmar::ISelectTile {
  bool accepts = true;
  bool SelectItem(Transform* last) override {
    g_log.push_back("ask " + gameObject()->name() + " last " + (last ? last->gameObject()->name() : "none"));
    return accepts;
  }
  void ClearSelect() override {}
};

// A camera 20 above the ground looking straight down; 1 x 1 boxes at x = -2, 0, 2 on a 900 x 1600
// screen with an orthographic size of 8 (so 100 pixels a unit): tiles "a" and "c" and a plain box
// "rock" without the interface.
class SelectTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    Screen::setSize(900, 1600);
    auto* o = GameObject::create("Main Camera");
    o->setTag(Camera::kMainTag);
    o->transform()->setPosition({0, 20, 0});
    o->transform()->setEulerAngles({90, 0, 0});
    auto* cam = o->add<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 8;
    auto box = [](const char* name, float x) {
      auto* b = GameObject::create(name);
      b->transform()->setPosition({x, 0, 0});
      b->add<physics::BoxCollider>();
      return b;
    };
    box("a", -2)->add<Tile>();
    box("rock", 0);
    box("c", 2)->add<Tile>()->accepts = false;
    select = GameObject::create("select")->add<PlayerSelectTileController>();
    select->Before = [] { g_log.push_back("before"); };
    select->After = [] { g_log.push_back("after"); };
    select->SelectItem = [](bool selected, Transform* t) {
      g_log.push_back(std::string("selected ") + (selected ? "yes " : "no ") + t->gameObject()->name());
    };
  }
  void TearDown() override {
    Screen::setSize(720, 1280);
    g_log.clear();
  }
  // Queues one pointer event for the next frame and runs it.
  void frame(input::Event::Kind kind, float x) {
    input::queue({kind, 0, {x, 800}, 0});
    rt.frame(1.0 / 60);
  }
  Runtime rt;
  PlayerSelectTileController* select = nullptr;
};

using Kind = input::Event::Kind;

TEST_F(SelectTileTest, ADragAsksEachTileUnderThePointerInOrderEveryFrame) {
  Transform* lastOne = GameObject::find("c")->transform();
  select->LastOne = [&] {
    g_log.push_back("last?");
    return lastOne;
  };
  frame(Kind::PointerDown, 250);  // over "a" (x = -2)
  frame(Kind::PointerMove, 250);
  frame(Kind::PointerMove, 450);  // over the rock: no interface, nothing asked
  frame(Kind::PointerMove, 650);  // over "c", which refuses
  frame(Kind::PointerUp, 650);
  frame(Kind::PointerMove, 250);  // released: no more rays
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"before", "last?", "ask a last c", "selected yes a", "last?", "ask a last c",
                                      "selected yes a", "last?", "last?", "ask c last c", "selected no c", "after"}));
}

TEST_F(SelectTileTest, WithoutLastOneTheTileGetsNothingAndPausingDropsThePress) {
  frame(Kind::PointerDown, 250);
  EXPECT_EQ(g_log, (std::vector<std::string>{"before", "ask a last none", "selected yes a"}));
  g_log.clear();
  select->Pause.Value(true);
  frame(Kind::PointerMove, 250);
  frame(Kind::PointerUp, 250);
  select->Pause.Value(false);
  frame(Kind::PointerMove, 250);
  EXPECT_TRUE(g_log.empty());  // no ray while paused, no After for the dropped press, none after it
}

}  // namespace
