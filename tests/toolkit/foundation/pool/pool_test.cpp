/*
 * Checks that DictPool hands out copies of a template, queues returned ones under their name and
 * reuses them in order, and that DictPoolCache fills those queues ahead of use. Create() takes
 * from the queue or makes a new copy, Destroy() switches a copy off and puts it back, and the
 * public recycle map lets the tests look at the queues directly. Further cases cover copies that
 * were destroyed while queued, the in-use list, bad arguments and saving a cache with its
 * templates.
 */
#include "toolkit/foundation/pool/pool.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/serialize/serialize.h"

using namespace engine;
using Pelmar::DictPool;

namespace {

// Counts what the pool tells its object.
class Listener : public Component, public Pelmar::IEasyPool {
 public:
  // usings goes up when a copy is handed out switched on, recycles when one is returned, so a test
  // can tell one notification from two.
  int usings = 0, recycles = 0;
  void OnObjectUsing() override { ++usings; }
  void OnObjectRecycle() override { ++recycles; }
};

// Before any pool has woken (or after the last one is gone), Instance() gives one to use.
TEST(DictPoolInstance, IsThereBeforeAnyPoolWakes) {
  Runtime rt;
  GameObject* box = GameObject::create("Box");
  box->setActive(false);
  EXPECT_FALSE(DictPool::instance);
  // The lookup makes a pool and registers it at once, so the second call returns the same one
  // instead of adding another.
  DictPool* pool = DictPool::Instance();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(DictPool::instance.get(), pool);
  EXPECT_EQ(DictPool::Instance(), pool);
  EXPECT_EQ(pool->Create(box)->name(), "Box");
}

struct PoolFixture : ::testing::Test {
  // rt must stay the first member: the initialisers of pool and box below create objects, and
  // members are initialised in declaration order.
  Runtime rt;
  DictPool* pool = GameObject::create("Pool")->add<DictPool>();
  GameObject* box = [] {
    GameObject* t = GameObject::create("Box");
    t->add<Listener>();
    t->setActive(false);  // templates wait switched off
    return t;
  }();
};

TEST_F(PoolFixture, CopiesCarryTheTemplateNameAndAReturnedCopyComesBackFirstInFirstOut) {
  EXPECT_EQ(DictPool::instance.get(), pool);
  GameObject* a = pool->Create(box);
  GameObject* b = pool->Create(box);
  ASSERT_NE(a, b);
  for (GameObject* o : {a, b}) {
    EXPECT_EQ(o->name(), "Box");
    EXPECT_TRUE(o->activeSelf());
    EXPECT_EQ(o->component<Listener>()->usings, 1);
  }
  // b goes back before a, so the reuse order below tells a queue from a stack, which would give a
  // first.
  pool->Destroy(b);
  pool->Destroy(a);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(pool->recycle.at("Box").size(), 2u);
  // The last argument set to false leaves the copy switched off.
  EXPECT_EQ(pool->Create(box, nullptr, false, false), b);  // first returned, first reused
  EXPECT_FALSE(b->activeSelf());
  EXPECT_EQ(pool->Create(box), a);
  EXPECT_EQ(a->component<Listener>()->usings, 2);
  EXPECT_EQ(pool->recycle.at("Box").size(), 0u);

  a->setName("Crate");  // a renamed copy is filed under its new name
  pool->Destroy(a);
  EXPECT_EQ(pool->recycle.at("Crate").size(), 1u);
  // The "Box" queue is empty, as a now waits under "Crate", so this call has to make a new copy.
  EXPECT_NE(pool->Create(box), a);
}

TEST_F(PoolFixture, ReturningTwiceQueuesOnceAndTellsTheObjectOnce) {
  GameObject* a = pool->Create(box);
  pool->Destroy(a);
  // The second return finds a already queued and changes nothing. A double entry would let two
  // later Create() calls hand out the same object.
  pool->Destroy(a);
  EXPECT_EQ(pool->recycle.at("Box").size(), 1u);
  EXPECT_EQ(a->component<Listener>()->recycles, 1);
}

// Removes one object at its next frame step and asks the pool for a copy in the same step.
class DestroyThenTake : public Component {
 public:
  Ref<GameObject> victim, templateObject;
  Ref<DictPool> pool;
  GameObject* taken = nullptr;

 protected:
  void onUpdate() override {
    // victim is cleared after the first step, so later updates do nothing.
    if (!victim) return;
    destroy(victim.get());  // deferred to the end of the frame
    // At this point the victim still exists and still sits in the pool's queue; the pool has to
    // notice the pending destroy by itself.
    taken = pool->Create(templateObject.get());
    victim = nullptr;
  }
};

TEST_F(PoolFixture, AQueuedCopyDestroyedElsewhereIsNeverHandedOut) {
  struct Case {
    const char* what;
    std::function<GameObject*(PoolFixture&, GameObject* queued)> destroyAndTake;
  };
  const Case cases[] = {
      {"destroyed at once",
       [](PoolFixture& f, GameObject* queued) {
         destroyImmediate(queued);
         return f.pool->Create(f.box);
       }},
      {"destroy pending until the frame ends",
       [](PoolFixture& f, GameObject* queued) {
         auto* step = GameObject::create("step")->add<DestroyThenTake>();
         step->victim = queued;
         step->templateObject = f.box;
         step->pool = f.pool;
         f.rt.frame(1.0 / 60);
         return step->taken;
       }},
  };
  for (const Case& c : cases) {
    GameObject* queued = pool->Create(box);
    pool->Destroy(queued);
    // The id is read while the object still exists, and ids are compared instead of pointers,
    // because a new object may be given the address of a destroyed one.
    const uint32_t queuedId = queued->instanceId();
    GameObject* taken = c.destroyAndTake(*this, queued);
    ASSERT_NE(taken, nullptr) << c.what;
    EXPECT_NE(taken->instanceId(), queuedId) << c.what;
    EXPECT_EQ(taken->name(), "Box") << c.what;
    EXPECT_EQ(pool->recycle.at("Box").size(), 0u) << c.what;  // the dead entry is dropped
    pool->Destroy(taken);
    pool->Create(box);  // empty the queue for the next case
  }
}

TEST_F(PoolFixture, ParentsInUseListsAndTheirErrors) {
  GameObject* shelf = GameObject::create("Shelf");
  shelf->transform()->setPosition({5, 0, 0});
  // The third argument enters the copy in the in-use list that InUsing() reads.
  GameObject* a = pool->Create(box, shelf->transform(), true);
  EXPECT_EQ(a->transform()->parent(), shelf->transform());
  EXPECT_EQ(pool->InUsing(box).size(), 1u);

  pool->Destroy(a, true, true);  // moved under the pool, out of the in-use list
  EXPECT_EQ(a->transform()->parent(), pool->transform());
  EXPECT_TRUE(pool->InUsing(box).empty());

  a->transform()->setPosition({1, 2, 3});
  // Taken without the in-use flag, which is what makes the flagged return below fail. The shelf
  // stands at (5, 0, 0), so a copy that kept its local position instead would end up elsewhere
  // than (1, 2, 3).
  EXPECT_EQ(pool->Create(box, shelf->transform()), a);  // a reused copy keeps its world pose
  EXPECT_EQ(a->transform()->parent(), shelf->transform());
  EXPECT_EQ(a->transform()->position(), Vec3(1, 2, 3));

  // Returning with the in-use flag an object that is not in the list: an error, after it is off.
  EXPECT_THROW(pool->Destroy(a, false, true), std::out_of_range);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_THROW(pool->Create(nullptr), std::invalid_argument);
  log::Capture capture;
  // A null object to return is a warning, while a null template above throws. The cast picks the
  // GameObject overload, since Destroy() also takes other argument types.
  pool->Destroy(static_cast<GameObject*>(nullptr));
  EXPECT_EQ(capture.count(log::Level::Warning), 1);

  // The count of 2 holds whether or not the failed return above queued a: if it did, the first
  // Create() takes it out again.
  std::vector<Transform*> many{pool->Create(box)->transform(), pool->Create(box)->transform()};
  pool->Destroy(std::span<Transform* const>(many));
  EXPECT_EQ(pool->recycle.at("Box").size(), 2u);
}

TEST_F(PoolFixture, TheCacheLeavesItsCountOfSwitchedOffCopiesQueuedAfterTheFirstFrame) {
  GameObject* crate = GameObject::create("Crate");
  auto* cache = GameObject::create("Cache")->add<Pelmar::DictPoolCache>();
  // The list is set before the first frame, when the cache does its work. The null item costs one
  // log line and does not stop the crate after it. crate itself is left switched on, yet its
  // copies must still be queued switched off.
  cache->allModel = {{box, 10}, {nullptr, 3}, {crate, 2}};
  log::Capture capture;
  rt.frame(1.0 / 60);
  EXPECT_TRUE(capture.contains("DictPoolCache: item 1 has no template; skipped"));
  struct Case {
    const char* tag;
    size_t count;
  };
  for (const Case& c : {Case{"Box", 10}, Case{"Crate", 2}}) {
    const auto& queue = pool->recycle.at(c.tag);
    EXPECT_EQ(queue.size(), c.count) << c.tag;
    for (const Ref<GameObject>& o : queue) {
      EXPECT_EQ(o->name(), c.tag);
      EXPECT_FALSE(o->activeSelf());
      EXPECT_EQ(o->transform()->parent(), cache->transform());
    }
  }
}

TEST(DictPoolCacheStore, ItemsRoundTripWithTheirTemplatesInsideTheHierarchy) {
  Runtime rt;
  GameObject* root = GameObject::create("Level");
  auto* cache = root->add<Pelmar::DictPoolCache>();
  // The crate is a child of the saved root, so its reference can be stored along with the
  // hierarchy.
  GameObject* crate = GameObject::create("Crate", root->transform());
  cache->allModel = {{crate, 25}, {nullptr, 10}};

  auto loaded = serialize::load(serialize::saveText(root));
  ASSERT_TRUE(loaded) << loaded.error();
  auto* copy = loaded->root->component<Pelmar::DictPoolCache>();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->allModel.size(), 2u);
  // The loaded item must point at the loaded hierarchy's own crate, not at the original, which is
  // still alive in the same Runtime.
  EXPECT_EQ(copy->allModel[0].Obj.get(), loaded->root->transform()->find("Crate")->gameObject());
  EXPECT_EQ(copy->allModel[0].cacheCount, 25);
  EXPECT_EQ(copy->allModel[1].Obj.get(), nullptr);
  EXPECT_EQ(copy->allModel[1].cacheCount, 10);
}

}  // namespace
