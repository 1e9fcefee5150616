/*
 * Checks a grid that hands out free slots in a fixed order and takes them back. Push() returns the
 * first free slot as a vector of (row, layer, column), or (-1, -1, -1) when none is left; Remove()
 * frees one, so the next Push() finds it again. QueueStuffExtensions stores a slot on an object,
 * which lets Remove() work from the object's transform.
 */
#include "toolkit/foundation/slot_grid/slot_grid.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/core.h"

using namespace engine;
using Pelmar::QueueStuff;
using Pelmar::QueueStuffExtensions;

namespace {

std::vector<Vec3> pushAll(QueueStuff& q, int times) {
  std::vector<Vec3> out;
  for (int i = 0; i < times; ++i) out.push_back(q.Push());
  return out;
}

TEST(QueueStuff, SlotsComeRowsFirstThenColumnsThenLayersUpward) {
  const Vec3 none(-1);
  struct Case {
    const char* what;
    QueueStuff grid;
    std::vector<Vec3> expected;  // (row, layer, column)
  };
  const Case cases[] = {
      {"2 rows, 2 columns, 1 layer", QueueStuff(2, 2, 1), {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, none, none}},
      {"2 rows, 1 column, 2 layers", QueueStuff(2, 1, 2), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, none}},
      {"from a vector, fractions cut",
       QueueStuff(Vec3(1.9f, 2.2f, 2.7f)),
       {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, none}},
      {"no slots at all", QueueStuff(0, 3, 2), {none}},
  };
  for (const Case& c : cases) {
    // The cases are const and Push() changes the grid, so a copy is filled. The expected lists end
    // in at least one (-1, -1, -1), which shows that pushing onto a full grid is harmless.
    QueueStuff q = c.grid;
    EXPECT_EQ(pushAll(q, static_cast<int>(c.expected.size())), c.expected) << c.what;
    EXPECT_TRUE(q.IsFull()) << c.what;
  }
  // Without a third argument the grid gets 100 layers.
  EXPECT_EQ(QueueStuff(3, 4).layers(), 100);
}

TEST(QueueStuff, RemoveFreesASlotAndTheSearchRestartsAtTheFirst) {
  QueueStuff q(2, 2, 1);
  for (int i = 0; i < 3; ++i) {
    q.Push();
    EXPECT_FALSE(q.IsFull());
  }
  q.Push();
  EXPECT_TRUE(q.IsFull());  // exactly when the last free slot is taken
  q.Remove(Vec3(1, 0, 0));
  EXPECT_FALSE(q.IsFull());
  EXPECT_EQ(q.Push(), Vec3(1, 0, 0));
  // The three-number form is row, column, layer, so this frees the slot that Push() reports as (0,
  // 0, 1).
  q.Remove(0, 1, 0);                 // row 0, column 1, layer 0
  q.Remove(Vec3(0.8f, 0.3f, 0.9f));  // truncated to the first slot
  // Both freed slots come back in grid order, not in the order they were freed.
  EXPECT_EQ(pushAll(q, 3), (std::vector<Vec3>{{0, 0, 0}, {0, 0, 1}, Vec3(-1)}));

  q.Clear();
  // Clear() empties the slots but keeps the size, so 4 pushes succeed and the fifth fails.
  EXPECT_EQ(q.rows() * q.columns() * q.layers(), 4);
  EXPECT_EQ(pushAll(q, 5).back(), Vec3(-1));

  struct Bad {
    const char* what;
    Vec3 id;
  };
  // The grid is 2 x 2 x 1, so row 2 and layer 1 are one past the end. The value returned by a
  // failed Push() is refused too and must not be passed back.
  for (const Bad& b :
       {Bad{"row", {2, 0, 0}}, Bad{"layer", {0, 1, 0}}, Bad{"column", {0, 0, -1}}, Bad{"none", Vec3(-1)}})
    EXPECT_THROW(q.Remove(b.id), std::out_of_range) << b.what;
  EXPECT_THROW(QueueStuff(2, -1, 1), std::invalid_argument);
}

TEST(QueueStuff, ALargeGridFillsInOrderAndAFreedSlotFarInIsFoundAgain) {
  QueueStuff q(5, 4, 3);
  std::vector<Vec3> order;
  for (int y = 0; y < 3; ++y)
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 5; ++r) order.push_back(Vec3(r, y, c));
  EXPECT_EQ(pushAll(q, 60), order);
  EXPECT_EQ(q.Push(), Vec3(-1));
  // In fill order these are slots 48, 20 and 59 counted from 0, for example 2 * 20 + 1 * 5 + 3 =
  // 48. The second lies before the first, so the search has to go back as well as forward.
  for (const Vec3 freed : {Vec3(3, 2, 1), Vec3(0, 1, 0), Vec3(4, 2, 3)}) {
    q.Remove(freed);
    EXPECT_EQ(q.Push(), freed);
    EXPECT_TRUE(q.IsFull());
  }
}

TEST(QueueStuff, ObjectsCarryTheirSlotAndGiveItBack) {
  Runtime rt;
  QueueStuff q(2, 2, 1);
  GameObject* a = GameObject::create("a");
  GameObject* plain = GameObject::create("plain");
  EXPECT_FALSE(QueueStuffExtensions::GetQueueStuffId(a).has_value());

  QueueStuffExtensions::SetQueueStuffId(a, q.Push());
  // a now carries (1, 0, 0). The slot (0, 0, 0) it carried before stays taken, because overwriting
  // the id does not free it in the grid.
  QueueStuffExtensions::SetQueueStuffId(a, q.Push());  // overwrites, one component
  EXPECT_EQ(a->components<Pelmar::QueueStuffInstance>().size(), 1u);
  EXPECT_EQ(QueueStuffExtensions::GetQueueStuffId(a), Vec3(1, 0, 0));

  q.Remove(plain->transform());  // carries no slot: nothing happens
  EXPECT_TRUE(q.IsTaken(1, 0, 0));
  q.Remove(a->transform());
  EXPECT_FALSE(q.IsTaken(1, 0, 0));
  EXPECT_TRUE(q.IsTaken(0, 0, 0));

  QueueStuffExtensions::ClearQueueStuffId(a);
  EXPECT_FALSE(QueueStuffExtensions::GetQueueStuffId(a).has_value());
}

}  // namespace
