/*
 * Pins the results of free helper functions for text, vectors, transforms, physics bodies, canvas
 * elements, image files and navigation. The text and vector tests call them directly, while those
 * that need objects share a fixture with its own runtime. Helpers that draw random numbers are
 * seeded and checked against bounds instead of exact values. Many expected values sit on an edge
 * case, such as a rounding tie or a negative time, so they document behaviour that callers may
 * rely on.
 */
#include "toolkit/foundation/extensions/extensions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/clipboard.h"
#include "engine/core/core.h"
#include "engine/jobs/jobs.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/image_file.h"
#include "toolkit/foundation/common/common.h"
#include "toolkit/jobs/do_job/do_job.h"

using namespace engine;
using namespace Pelmar::PelmarExtensions;
using namespace Pelmar::PelmarStringExtensions;

namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TextExtensions, ZerosMinutesAndColourTags) {
  struct Case {
    int n;
    const char* text;
  };
  for (Case c : {Case{7, "07"}, {0, "00"}, {12, "12"}, {-3, "-3"}}) EXPECT_EQ(AddZero(c.n), c.text);
  EXPECT_EQ(FormatMinutes(75.5f), "01:15");
  EXPECT_EQ(FormatMinutes(3600), "60:00");
  // -75.5 / 60 is about -1.26, whose floor is -2; the remainder is -15.5, whose floor is -16.
  EXPECT_EQ(FormatMinutes(-75.5f), "-2:-16") << "floor of a negative quotient, remainder signed like the time";
  EXPECT_EQ(AddColor("go", Color::green()), "<color=#00FF00>go</color>");
  // 2 is clamped to 1 and gives FF, -1 gives 00, and 0.5 * 255 = 127.5 rounds up to 128, which is
  // 80 in hex.
  EXPECT_EQ(AddColor("x", Color(2, -1, 0.5f, 0)), "<color=#FF0080>x</color>") << "clamped, rounded, alpha ignored";
  std::string buffer = "> ";
  AddColorTo(buffer, "hi", Color::fromHex(0xFFAE00));
  EXPECT_EQ(buffer, "> <color=#FFAE00>hi</color>");
}

TEST(TextExtensions, CopyToClipboardKeepsTheTextWithoutAWindow) {
  CopyToClipboard("seed 42");
  EXPECT_EQ(clipboard::text(), "seed 42");
}

TEST(VectorExtensions, EdgeCasesOfTheSmallHelpers) {
  EXPECT_EQ(ToV2(Vec3(1, 2, 3)), Vec2(1, 3));
  // The second component is y unless y is 0, in which case z takes its place.
  EXPECT_EQ(ToV2YZ(Vec3(1, 0, 5)), Vec2(1, 5));
  EXPECT_EQ(ToV2YZ(Vec3(1, 2, 5)), Vec2(1, 2));
  // The layer number wraps at 32: 33 tests bit 1, which is set in the mask, and 32 tests bit 0,
  // which is not.
  EXPECT_TRUE(CompareLayer(1u << 1, 33));
  EXPECT_FALSE(CompareLayer(1u << 1, 32));
  EXPECT_EQ(GetBetweenPoint({1, 2, 3}, {1, 2, 3}), Vec3(1, 2, 3));
  expectNear(GetBetweenPoint({0, 0, 0}, {10, 0, 0}, 0.3f), {3, 0, 0});
  // Ties go to the even digit: 12.5 hundredths become 12, while 37.5 become 38.
  EXPECT_FLOAT_EQ(DecimalPlaces(0.125f), 0.12f);
  EXPECT_FLOAT_EQ(DecimalPlaces(0.375f), 0.38f);
  EXPECT_FLOAT_EQ(DecimalPlaces(3.14159f, 3), 3.142f);
  expectNear(DecimalPlaces(Vec3(0.125f, 1.006f, -2.5f), 1), {0.1f, 1.0f, -2.5f});

  struct Range {
    float value, min, max, p, mapped;
  };
  for (Range r : {Range{5, 0, 10, 0.5f, 50}, {6, 2, 10, 0.5f, 34}, {1, -2, 4, 0.5f, -4}}) {
    // The share of the way from min to max: (6 - 2) / (10 - 2) = 0.5, and with a negative min (1 +
    // 2) / (4 + 2) = 0.5.
    EXPECT_FLOAT_EQ(CountMinMaxP(r.value, r.min, r.max), r.p) << r.value << " " << r.min;
    EXPECT_FLOAT_EQ(CountMinMax(r.value, r.min, r.max), r.mapped) << r.value << " " << r.min;
  }
  // The displacement to the turned point, not the turned point.
  const Vec3 point(1, 0, 0), center(0, 0, 0);
  // The point (1, 0, 0) turns to (0, 0, 1), so the displacement expected below is (-1, 0, 1);
  // adding it to the point gives the turned position.
  const Vec3 turned = quatFromEuler({0, -90, 0}) * point;
  expectNear(Rotate(point, center, 90), (center - point) + turned);

  for (bool noJobs : {false, true}) {
    // A static switch, so both ways of computing must agree, and it has to be set back to false
    // after the loop or it would stay on for later tests.
    Pelmar::DoJob::NoJobs = noJobs;
    EXPECT_EQ(MultiplyVector3({1, -2, 3}, {4, 5, -0.5f}), Vec3(4, -10, -1.5f)) << "no jobs: " << noJobs;
  }
  Pelmar::DoJob::NoJobs = false;
  EXPECT_EQ(engine::nativeAllocationCount(), 0u) << "the job's buffer is released";

  Random::setSeed(5);
  for (int i = 0; i < 50; ++i) {
    const Vec3 v = RandomVector3NoY(2);
    EXPECT_EQ(v.y, 0);
    EXPECT_LE(std::abs(v.x), 2);
    EXPECT_LE(std::abs(v.z), 2);
  }
}

// Gives each test a fresh runtime, so objects made in one test are not there in the next.
class Scene : public ::testing::Test {
 protected:
  Transform* make(const char* name, Transform* parent = nullptr) {
    return GameObject::create(name, parent)->transform();
  }
  Runtime rt_;
};

TEST_F(Scene, FindChildByNameIsDepthFirstInChildOrder) {
  Transform* root = make("root");
  Transform* first = make("first", root);
  // Sits three levels down, under the first child. A breadth-first search would return the
  // shallower namesake made next.
  Transform* deep = make("target", make("mid", first));
  make("target", root);  // a direct child, but after the first child's subtree
  EXPECT_EQ(FindChildByName(root, "target"), deep);
  EXPECT_EQ(FindChildByName(root, "nothing"), nullptr);
  EXPECT_EQ(FindChildByName(root, "root"), nullptr) << "descendants only";

  // This overload writes its match into the slot, but only while the slot is empty.
  Ref<Transform> slot;
  FindChildByName(root, "mid", slot);
  EXPECT_EQ(slot.get(), deep->parent());
  FindChildByName(root, "first", slot);
  EXPECT_EQ(slot.get(), deep->parent()) << "a filled slot is kept";
}

TEST_F(Scene, ChildrenListsActivityAndClear) {
  Transform* root = make("root");
  Transform* a = make("a", root);
  Transform* b = make("b", root);
  a->gameObject()->add<physics::BoxCollider>();
  b->gameObject()->setActive(false);
  auto all = AllChildren<physics::BoxCollider>(root);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0]);
  EXPECT_EQ(all[1], nullptr) << "a child without the component leaves an empty entry";
  EXPECT_EQ(AllChildren<physics::BoxCollider>(root, true).size(), 1u);

  HideChildren(root);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  SetActive(std::vector<Transform*>{a, b});
  EXPECT_TRUE(a->gameObject()->activeSelf() && b->gameObject()->activeSelf());

  EXPECT_EQ(Clear(root), root);
  EXPECT_EQ(root->childCount(), 0u) << "between frames the destroys take effect at once";
}

TEST_F(Scene, FreezeStopsTheBodyAndPutsItsConstraintsBack) {
  auto* o = GameObject::create("ball");
  o->add<physics::SphereCollider>();
  auto* body = o->add<physics::Rigidbody>();
  // A single frozen axis tells a true restore apart from constraints that were merely cleared or
  // left fully frozen.
  body->setConstraints(physics::kFreezeRotationX);
  body->setVelocity({3, 0, 0});
  Freeze(body);
  EXPECT_EQ(body->velocity(), vec3::zero);
  EXPECT_EQ(body->constraints(), uint32_t(physics::kFreezeRotationX));
  // With false the body stays fully frozen, and the caller has to put the constraints back.
  Freeze(body, false);
  EXPECT_EQ(body->constraints(), uint32_t(physics::kFreezeAll));
}

TEST_F(Scene, MoveRotateLeansTowardsTheTargetAndComesBackUpright) {
  Transform* bike = make("bike");
  rt_.frame(0.1);  // Time::deltaTime() = 0.1: 2 degrees a call at the default smooth
  MoveRotate(bike, {1, 0, 0}, {0, 0, 0});
  EXPECT_NEAR(bike->localEulerAngles().y, 2, 1e-3f);
  // Together with the first call this would add up to 82 degrees, so the 45 comes from the limit
  // and not from too few calls.
  for (int i = 0; i < 40; ++i) MoveRotate(bike, {1, 0, 0}, {0, 0, 0});
  EXPECT_NEAR(bike->localEulerAngles().y, 45, 1e-3f) << "held at maxAngel";
  // 40 calls of 2 degrees are more than the 45 needed to turn back.
  for (int i = 0; i < 40; ++i) MoveRotate(bike, {0.01f, 0, 0}, {0, 0, 0});
  EXPECT_EQ(bike->rotation(), identityQuat()) << "within the margin it turns back to upright";
  // Angles are read between 0 and 360, so 356 stands for a lean of -4 degrees.
  MoveRotate(bike, {-1, 0, 0}, {0, 0, 0});
  EXPECT_NEAR(bike->localEulerAngles().y, 356, 1e-3f) << "doubled when it starts from upright";
}

TEST_F(Scene, AxisLookAtPointsTheGivenLocalAxis) {
  Transform* t = make("aim");
  t->setPosition({1, 1, 1});
  // The target is straight above, so the object's right axis must end up pointing along world up.
  AxisLookAt(t, {1, 6, 1}, vec3::right);
  expectNear(t->rotation() * vec3::right, {0, 1, 0});
  AxisLookAt(t, {1, 1, 1}, vec3::right);  // the target at the position: no turn
  expectNear(t->rotation() * vec3::right, {0, 1, 0});
}

TEST_F(Scene, CanvasElementsMapToTheirWorldPointAndFadesTween) {
  auto* canvas = GameObject::create("Canvas");
  canvas->add<ui::Canvas>();
  auto* element = ui::createUiObject("Dot", canvas->transform());
  ui::rectOf(element)->place({0, 0}, {100, 50}, {10, 10});
  const Vec3 p = GetWorldPositionOfCanvasElement(ui::rectOf(element));
  const Vec3 world = element->transform()->position();
  expectNear(p, world);  // without a camera the point stays where the overlay draws it

  auto* group = canvas->add<ui::CanvasGroup>();
  Pelmar::DOTweenExteionsions::DOFadeChange(group, 0, 0.5f);
  // 40 frames last about 0.67 s, past the end of the 0.5 s fade, so alpha must be exactly 0.
  for (int i = 0; i < 40; ++i) rt_.frame(1.0 / 60);
  EXPECT_EQ(group->alpha, 0);
}

TEST_F(Scene, GetSpriteCoversTheImageAndIsNamedAfterTheFile) {
  // Width and height differ, so swapping them would show.
  Texture t(4, 2, TextureFormat::RGBA8);
  const auto png = encodePng(t);
  const auto path = std::filesystem::temp_directory_path() / ("sprite_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(files::writeAtomic(path, png));
  const auto read = GetSprite(path.string());
  std::filesystem::remove(path);
  ASSERT_TRUE(read) << read.error();
  const Pelmar::FileSprite& s = *read;
  EXPECT_EQ(s.name, path.stem().string());
  EXPECT_EQ(s.sprite.rect.width, 4);
  EXPECT_EQ(s.sprite.rect.height, 2);
  EXPECT_EQ(s.pivot, Vec2(0.5f));
  // The same path as before, now that the file has been removed; the error has to name it.
  const auto missing = GetSprite(path.string());
  EXPECT_FALSE(missing) << "a missing file";
  EXPECT_NE(missing.error().find(path.string()), std::string::npos) << missing.error();
}

TEST_F(Scene, NavigationPointsComeFromTheMeshOrAreZero) {
  Random::setSeed(3);
  Transform* walker = make("walker");
  EXPECT_EQ(RandomNavmeshLocation(walker), vec3::zero) << "no navigation mesh";
  EXPECT_EQ(CommonPelmar::RandomNavMeshPosition(), vec3::zero);

  auto* ground = GameObject::create("Ground");
  // A plane of 20 by 20 centred on the origin reaches 10 each way, the bound used for the
  // positions below.
  ground->add<NavMeshSource>()->setPlane({20, 20});
  ASSERT_TRUE(NavMesh::bake());
  for (int i = 0; i < 20; ++i) {
    const Vec3 p = RandomNavmeshLocation(walker, 3);
    // The walker stands at the origin. The bound is twice the radius of 3 passed in, so the result
    // may lie further away than the radius itself.
    EXPECT_LE(glm::length(p), 6.01f);
    EXPECT_NEAR(p.y, 0, 0.3f);
    const Vec3 q = CommonPelmar::RandomNavMeshPosition();
    EXPECT_LE(std::abs(q.x), 10.01f);
    EXPECT_LE(std::abs(q.z), 10.01f);
  }
  auto* agent = walker->gameObject()->add<NavMeshAgent>();
  rt_.frame(1.0 / 60);
  // The overload for an agent also sends it there: the returned point must equal its destination.
  const Vec3 goal = RandomNavmeshLocation(agent, 3);
  EXPECT_EQ(agent->destination(), goal);
  // The cast selects the agent overload, since a bare nullptr would fit the Transform one as well.
  EXPECT_EQ(RandomNavmeshLocation(static_cast<NavMeshAgent*>(nullptr)), vec3::zero);
}

}  // namespace
