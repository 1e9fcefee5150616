/*
 * Exercises the object tree: rotations and reparenting of transforms, a hash over the hierarchy,
 * cloning with references redirected into the copy, and lookup by type, tag and path. Each test
 * that creates objects constructs a Runtime first and works on the objects while it is alive. The
 * cloning tests build a small template, instantiate it and compare pointers on both sides, because
 * a reference left on the template would still look valid by name or value.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "recorder.h"

using namespace engine;

namespace {

// Compares each component on its own, not the distance: x, y and z must each differ by less than
// eps.
bool near(Vec3 a, Vec3 b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

TEST(Transform, EulerAnglesApplyZThenXThenYAndReadBackInRange) {
  struct Case {
    Vec3 euler;
    Vec3 forwardAfter;
  };
  const Case cases[] = {
      {{0, 90, 0}, {1, 0, 0}},    // +z turns towards +x
      {{90, 0, 0}, {0, -1, 0}},   // nose down
      {{0, 0, 90}, {0, 0, 1}},    // roll keeps forward
      {{0, -90, 0}, {-1, 0, 0}},  // negative reads back as 270
  };
  Runtime rt;
  auto* t = GameObject::create()->transform();
  for (auto& c : cases) {
    t->setLocalEulerAngles(c.euler);
    EXPECT_TRUE(near(t->forward(), c.forwardAfter)) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    Vec3 back = t->localEulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(back[i], 0.0f);
      EXPECT_LT(back[i], 360.0f);
    }
    // Compares rotations instead of the three numbers: at x = 90 the y and z turns share an axis,
    // so different triples can describe the same rotation.
    EXPECT_LT(angleBetween(quatFromEuler(back), t->localRotation()), 1e-2f);
  }
  // Rotation = Ry * Rx * Rz: x = 30, y = 40, z = 50 reads back exactly.
  t->setLocalEulerAngles({30, 40, 50});
  EXPECT_TRUE(near(t->localEulerAngles(), {30, 40, 50}, 1e-3f));
}

TEST(Transform, ReparentingKeepsWorldPoseOrLocalPose) {
  Runtime rt;
  auto* parent = GameObject::create("p")->transform();
  parent->setPosition({10, 0, 0});
  parent->setEulerAngles({0, 90, 0});
  parent->setLocalScale({2, 2, 2});
  auto* child = GameObject::create("c")->transform();
  child->setPosition({1, 2, 3});

  // With true the world pose stays, so under a parent scaled by 2 the child's local scale has to
  // become 0.5 for lossyScale to remain 1.
  child->setParent(parent, true);
  EXPECT_TRUE(near(child->position(), {1, 2, 3}));
  EXPECT_TRUE(near(child->lossyScale(), {1, 1, 1}));

  auto* other = GameObject::create("o")->transform();
  other->setLocalPosition({1, 0, 0});
  // With false the local numbers stay and the world pose follows: {1, 0, 0} scaled is {2, 0, 0},
  // turned is {0, 0, -2}, and the parent's {10, 0, 0} is added.
  other->setParent(parent, false);
  EXPECT_TRUE(near(other->localPosition(), {1, 0, 0}));
  EXPECT_TRUE(near(other->position(), {10, 0, -2}));  // 90 deg about y maps +x to -z, scaled by 2

  // child already sits below parent, so this call must be refused and leave the existing link as
  // it was, which the next line checks.
  EXPECT_FALSE(parent->setParent(child));  // no cycles
  EXPECT_EQ(child->gameObject()->parentObject(), parent->gameObject());
}

// The state hash reads names, activity and local poses in hierarchy order, never addresses: a
// world built after other allocations hashes the same, and any change to what it reads moves it.
TEST(StateHash, FollowsTheHierarchyNotTheHeap) {
  struct Tweak {
    const char* what;
    void (*apply)(Transform* a, Transform* b);
    bool moves;
  };
  // Negative zero equals zero but has other bits, so it must not move the hash, while a shift of
  // only 1e-6 must. Row 0 has to stay the one that changes nothing, because the plain hash is
  // taken from it.
  const Tweak tweaks[] = {
      {"nothing", [](Transform*, Transform*) {}, false},
      {"negative zero",
       [](Transform* a, Transform*) {
         a->setLocalPosition({-0.0f, 2, 0});
       },
       false},
      {"position",
       [](Transform* a, Transform*) {
         a->setLocalPosition({1e-6f, 2, 0});
       },
       true},
      {"rotation",
       [](Transform*, Transform* b) {
         b->setLocalEulerAngles({0, 0, 1});
       },
       true},
      {"scale",
       [](Transform*, Transform* b) {
         b->setLocalScale({1, 1, 2});
       },
       true},
      {"name", [](Transform*, Transform* b) { b->gameObject()->setName("b2"); }, true},
      {"active", [](Transform* a, Transform*) { a->gameObject()->setActive(false); }, true},
      {"sibling order", [](Transform*, Transform* b) { b->setAsFirstSibling(); }, true},
  };
  // Builds the same small tree from scratch on each call, applies one tweak and returns the hash
  // while the Runtime is still alive.
  auto world = [](int padding, void (*apply)(Transform*, Transform*)) {
    Runtime rt;
    // The kept blocks and the destroyed objects disturb the heap before the tree is built, so a
    // hash that took in addresses would be likely to differ.
    std::vector<std::unique_ptr<char[]>> junk;
    for (int i = 0; i < padding; ++i) junk.push_back(std::make_unique<char[]>(64 * (i + 1)));
    for (int i = 0; i < padding; ++i) destroyImmediate(GameObject::create("gone"));
    auto* root = GameObject::create("root")->transform();
    auto* a = GameObject::create("a", root)->transform();
    a->setLocalPosition({0, 2, 0});
    auto* b = GameObject::create("b", root)->transform();
    apply(a, b);
    StateHash hash;
    hashTransforms(hash);
    return hash.value();
  };
  const uint64_t plain = world(0, tweaks[0].apply);
  EXPECT_EQ(world(7, tweaks[0].apply), plain);
  // Uses a padding of 3 against 0 for plain, so the rows that expect no change also cover a
  // different heap history.
  for (const Tweak& t : tweaks) EXPECT_EQ(world(3, t.apply) != plain, t.moves) << t.what;
}

// The short vector must give exactly zero, not a unit vector along x; {0, 3, 4} has length 5 and
// gives 0.6 and 0.8.
TEST(Transform, VectorsShorterThanTheThresholdNormaliseToZero) {
  EXPECT_EQ(normalized(Vec3(1e-6f, 0, 0)), Vec3(0));
  EXPECT_TRUE(near(normalized(Vec3(0, 3, 4)), {0, 0.6f, 0.8f}));
  EXPECT_EQ(vec3::back, Vec3(0, 0, -1));
}

// A component with references inside and outside its hierarchy, and a value.
class Linker : public Component {
 public:
  Ref<GameObject> childRef;
  Ref<Transform> selfTransform;
  Ref<GameObject> outside;
  Ref<Linker> sibling;
  // Holds one inside and one outside reference in the test, so elements must be remapped one by
  // one and not as a whole.
  std::vector<Ref<GameObject>> list;
  int value = 0;
};

TEST(Instantiate, CopiesTheHierarchyAndRemapsInsideReferences) {
  Runtime rt;
  auto* outside = GameObject::create("outside");
  auto* tmpl = GameObject::create("Bike");
  tmpl->setLayer(7);
  auto* wheel = GameObject::create("wheel", tmpl->transform());
  wheel->transform()->setLocalPosition({0, 0.5f, 1});
  auto* wheelLinker = wheel->add<Linker>();
  auto* linker = tmpl->add<Linker>();
  linker->childRef = wheel;
  linker->selfTransform = tmpl->transform();
  linker->outside = outside;
  linker->sibling = wheelLinker;
  linker->list = {wheel, outside};
  linker->value = 42;

  auto* holder = GameObject::create("holder");
  holder->transform()->setPosition({5, 0, 0});
  GameObject* copy = instantiate(tmpl, holder->transform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Bike(Clone)");
  EXPECT_EQ(copy->layer(), 7);
  EXPECT_TRUE(copy->activeInHierarchy());
  auto* copied = copy->component<Linker>();
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, linker);
  EXPECT_EQ(copied->value, 42);
  // Searches below the copy, so it finds the cloned wheel even though the template has a child of
  // the same name.
  GameObject* copiedWheel = copy->transform()->find("wheel")->gameObject();
  EXPECT_EQ(copied->childRef.get(), copiedWheel);
  EXPECT_EQ(copied->selfTransform.get(), copy->transform());
  // The outside object has no counterpart in the copy, so the reference must keep pointing at the
  // original.
  EXPECT_EQ(copied->outside.get(), outside);
  EXPECT_EQ(copied->sibling.get(), copiedWheel->component<Linker>());
  EXPECT_EQ(copied->list[0].get(), copiedWheel);
  EXPECT_EQ(copied->list[1].get(), outside);
  // The holder's {5, 0, 0} plus the wheel's local {0, 0.5, 1}; the root of the copy adds no offset
  // of its own.
  EXPECT_TRUE(near(copiedWheel->transform()->position(), {5, 0.5f, 1}));
  // The template is untouched.
  EXPECT_EQ(linker->childRef.get(), wheel);
}

// A component whose own copy constructor copies its references by assignment and through
// base-class references: the copy must see them remapped exactly as the member-wise copy does.
class HandCopied : public Component {
 public:
  // Declaring a copy constructor suppresses the implicit default one, which adding the component
  // without arguments needs.
  HandCopied() = default;
  HandCopied(const HandCopied& other) : Component(other), byConstructor(other.byConstructor) {
    byAssignment = other.byAssignment;
    // Converts and constructs a temporary before assigning, while the next line assigns straight
    // from the derived type; both routes must end at the copied Linker.
    asBaseByConstructor = Ref<Component>(other.derived);
    asBaseByAssignment = other.derived;
    outside = other.outside;
  }
  Ref<GameObject> byConstructor, byAssignment, outside;
  Ref<Linker> derived;
  Ref<Component> asBaseByConstructor, asBaseByAssignment;
};

TEST(Instantiate, RemapsReferencesCopiedByConstructorAndByAssignmentAlike) {
  Runtime rt;
  auto* outside = GameObject::create("outside");
  auto* tmpl = GameObject::create("t");
  auto* child = GameObject::create("child", tmpl->transform());
  auto* childLinker = child->add<Linker>();
  auto* hand = tmpl->add<HandCopied>();
  hand->byConstructor = child;
  hand->byAssignment = child;
  hand->derived = childLinker;
  hand->outside = outside;

  GameObject* copy = instantiate(tmpl);
  auto* copied = copy->component<HandCopied>();
  ASSERT_NE(copied, nullptr);
  GameObject* copiedChild = copy->transform()->find("child")->gameObject();
  // Without this the comparisons below could pass with references that still point into the
  // template.
  ASSERT_NE(copiedChild, child);
  EXPECT_EQ(copied->byConstructor.get(), copiedChild);
  EXPECT_EQ(copied->byAssignment.get(), copiedChild);
  EXPECT_EQ(copied->asBaseByConstructor.get(), copiedChild->component<Linker>());
  EXPECT_EQ(copied->asBaseByAssignment.get(), copiedChild->component<Linker>());
  EXPECT_EQ(copied->outside.get(), outside);

  // Outside an instantiate a copy keeps its object, however it is made.
  Ref<GameObject> assigned;
  // Assigned in a separate statement so that the assignment operator runs; an initialiser would
  // use the copy constructor, which the last check covers.
  assigned = hand->byAssignment;
  EXPECT_EQ(assigned.get(), child);
  EXPECT_EQ(Ref<GameObject>(hand->byConstructor).get(), child);
}

TEST(Instantiate, InactiveTemplateGivesAnInactiveCopyThatWakesOnActivation) {
  // Declared before the Runtime so that it is destroyed after it, since the recorder is given its
  // address.
  Journal j;
  Runtime rt;
  auto* tmpl = GameObject::create("t");
  tmpl->add<Recorder>(&j, "r");
  tmpl->setActive(false);
  // Drops what the template's recorder has written so far, so the lines compared below come from
  // the copy and its activation.
  j.lines.clear();
  GameObject* copy = instantiate(tmpl);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_TRUE(j.lines.empty());
  copy->setActive(true);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"r.wake", "r.enable"}));
}

TEST(Lookup, ByTypeBaseAndHierarchyOrder) {
  Runtime rt;
  // Not a Component itself, so finding it shows that lookup also works through an unrelated base
  // class.
  struct Marker {
    virtual ~Marker() = default;
  };
  class Marked : public Component, public Marker {};
  auto* root = GameObject::create("root");
  auto* a = GameObject::create("a", root->transform());
  auto* a1 = GameObject::create("a1", a->transform());
  auto* b = GameObject::create("b", root->transform());
  auto* m1 = a1->add<Marked>();
  auto* m2 = b->add<Marked>();
  EXPECT_EQ(root->componentInChildren<Marked>(), m1);  // pre-order: a, a1 before b
  // The cast gives the address of the Marker part, which can differ from that of the whole object.
  EXPECT_EQ(root->componentInChildren<Marker>(), static_cast<Marker*>(m1));
  // Four objects are searched but only the two Marked count, so transforms are not reported as
  // components here.
  EXPECT_EQ(root->componentsInChildren<Component>().size(), 2u);
  // Switching a off also hides a1 below it, so the default search moves on to m2; passing true
  // brings m1 back.
  a->setActive(false);
  EXPECT_EQ(root->componentInChildren<Marked>(), m2);
  EXPECT_EQ(root->componentInChildren<Marked>(true), m1);
  EXPECT_EQ(a1->componentInParent<Marked>(true), m1);
  EXPECT_EQ(findFirstOf<Marked>(), m2);
  root->setTag("main");
  EXPECT_EQ(GameObject::findWithTag("main"), root);
  EXPECT_EQ(GameObject::find("root/b"), b);
}

}  // namespace
