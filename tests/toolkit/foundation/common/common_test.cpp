/*
 * Checks the shared helpers for geometry, waits, file search, UI and camera lookup, raycasts,
 * delayed calls and the type registry. The pure maths tests need no setup, while those that touch
 * game objects create a Runtime first and run frames where physics, UI or timers have to catch up.
 * The file search works on a real temporary folder that a fixture builds and removes. The registry
 * test depends on the small types registered at the top.
 */
#include "toolkit/foundation/common/common.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

using namespace engine;
using engine::physics::BoxCollider;

namespace common_test {
struct Walk {};
// Walk and Jump go into different modules, so the lookup test can show that a search covers just
// the module it names. Looking for Walk in the default module must find nothing.
CRANKSET_REGISTER_CLASS(Walk, "com.pelmar");
struct Jump {};
CRANKSET_REGISTER_CLASS(Jump, types::kMainModule);
struct Holder {
  int count = 0;
};
CRANKSET_REGISTER_MEMBERS(Holder, count);
enum class Phase { Idle, Move, Done };
CRANKSET_REGISTER_ENUM(Phase, Idle, Move, Done);
}  // namespace common_test

namespace {

using namespace common_test;

void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(CommonPelmar, MaxWideClampsToHalfTheWidthEachSide) {
  // Without a second argument the width is 1, so 0.7 is cut to 0.5. With width 3 the limits are
  // -1.5 and 1.5.
  EXPECT_EQ(CommonPelmar::MaxWide(0.7f), 0.5f);
  EXPECT_EQ(CommonPelmar::MaxWide(-2, 3), -1.5f);
  EXPECT_EQ(CommonPelmar::MaxWide(0.2f), 0.2f);
}

TEST(CommonPelmar, GetWaitSharesOneObjectPerDuration) {
  EXPECT_EQ(CommonPelmar::GetWait(0.5f), CommonPelmar::GetWait(0.5f));
  EXPECT_NE(CommonPelmar::GetWait(0.5f), CommonPelmar::GetWait(0.25f));
  EXPECT_EQ(CommonPelmar::GetWait(0.25f)->seconds(), 0.25f);
}

TEST(CommonPelmar, IntersectionOfInfiniteLinesInOnePlane) {
  Vec3 at;
  // Crossing beyond both segments' ends.
  EXPECT_TRUE(CommonPelmar::TryGetIntersectPoint({0, 0, 0}, {1, 0, 0}, {5, 0, 2}, {5, 0, 3}, at));
  expectNear(at, {5, 0, 0});
  // Skew and parallel lines: false with the zero vector.
  EXPECT_FALSE(CommonPelmar::TryGetIntersectPoint({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 2}, at));
  EXPECT_EQ(at, vec3::zero);
  EXPECT_FALSE(CommonPelmar::TryGetIntersectPoint({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 1}, at));
  EXPECT_EQ(at, vec3::zero);
}

TEST(CommonPelmar, PointAndPlaneHelpers) {
  // The foot of the perpendicular lies at x = 7, past the second point at x = 2: the line is not
  // cut off at its points.
  expectNear(CommonPelmar::FindNearestPointOnLine({0, 0, 0}, {2, 0, 0}, {7, 3, 0}), {7, 0, 0});
  // Two equal points give no direction to project on, so the point itself comes back.
  expectNear(CommonPelmar::FindNearestPointOnLine({1, 1, 1}, {1, 1, 1}, {7, 3, 0}), {1, 1, 1});
  const Vec3 square[] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
  expectNear(CommonPelmar::Centroid(square), {1, 0, 1});
  // Here (-2, 0, 0) x (-2, 0, -2) = (0, -4, 0), which is scaled to length one. Listing the corners
  // the other way round would flip the sign.
  expectNear(CommonPelmar::GetNormal(square), {0, -1, 0});  // (p0 - p1) x (p0 - p2)
  // Points in one line give a zero cross product, which has no direction; the result must be the
  // zero vector and not a division by zero.
  const Vec3 line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(CommonPelmar::GetNormal(line), vec3::zero);
  EXPECT_THROW(CommonPelmar::GetNormal(std::span<const Vec3>(square, 2)), std::out_of_range);
}

TEST(CommonPelmar, RandomTriangulationPositionNeverStartsInTheLastThreeEntries) {
  Random::setSeed(11);
  // Vertex 3 is only reachable from a start at entry 3, one of the last three of six.
  const Vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {100, 0, 100}};
  const int indices[] = {0, 1, 2, 0, 2, 3};
  // A start at entry 2 or lower reads no further than entry 4, so the far corner at 100 stays out
  // and x and z stay within 1.
  for (int i = 0; i < 500; ++i) {
    const Vec3 p = CommonPelmar::RandomTriangulationPosition(vertices, indices);
    EXPECT_LE(p.x, 1.0f);
    EXPECT_LE(p.z, 1.0f);
  }
  // Two indices cannot form a triangle.
  EXPECT_EQ(CommonPelmar::RandomTriangulationPosition(vertices, std::span<const int>(indices, 2)), vec3::zero);
}

// Gives each test a fresh folder with files in two levels, named after the process id so that
// parallel runs do not share it.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("common_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    for (const char* f : {"a.png", "b.jpg", "c.png", "sub/d.png", "notes.txt"}) {
      std::filesystem::create_directories((root_ / f).parent_path());
      std::ofstream(root_ / f) << "x";
    }
    std::ofstream(root_.parent_path() / "outside.png") << "x";
  }
  void TearDown() override {
    std::filesystem::remove_all(root_);
    std::filesystem::remove(root_.parent_path() / "outside.png");
  }
  std::string path(const char* f) const { return (root_ / f).string(); }
  std::filesystem::path root_;
};

TEST_F(TempFolder, GetFilesListsEachPatternInTurnAndStaysInsideTheFolder) {
  // The first pattern is finished, subfolder included, before the second starts, so b.jpg comes
  // after sub/d.png.
  EXPECT_EQ(CommonPelmar::GetFiles(root_.string(), "*.png|*.jpg"),
            (std::vector<std::string>{path("a.png"), path("c.png"), path("sub/d.png"), path("b.jpg")}));
  EXPECT_EQ(CommonPelmar::GetFiles(root_.string(), "?.png", SearchOption::TopDirectoryOnly),
            (std::vector<std::string>{path("a.png"), path("c.png")}));
  EXPECT_EQ(CommonPelmar::GetFiles(root_.string(), "a.png|a.*").size(), 2u) << "a file matching two patterns twice";
  // Patterns that try to leave the folder, and empty parts, match nothing.
  for (const char* bad : {"../*.png", "..", "sub/*.png", "..\\*.png", "", "|"})
    EXPECT_TRUE(CommonPelmar::GetFiles(root_.string(), bad).empty()) << bad;
  // A missing folder throws, whereas a pattern without a match just gives an empty list.
  EXPECT_THROW(CommonPelmar::GetFiles(path("missing"), "*"), std::filesystem::filesystem_error);
}

TEST(CommonPelmar, IsOverUiWithoutAnEventSystemIsFalse) {
  Runtime rt;
  EXPECT_FALSE(CommonPelmar::IsOverUi());
  auto* canvas = GameObject::create("Canvas");
  canvas->add<ui::Canvas>();
  auto* panel = ui::createUiObject("Panel", canvas->transform());
  // Filling the whole canvas makes the result independent of where the pointer is.
  ui::rectOf(panel)->stretch();
  panel->add<ui::Image>();
  rt.frame(1.0 / 60);
  EXPECT_TRUE(CommonPelmar::IsOverUi()) << "a full-screen image is under the pointer";
}

TEST(CommonPelmar, CameraIsCachedAndReplacedWhenDestroyed) {
  Runtime rt;
  auto* first = GameObject::create("Cam");
  first->setTag(engine::Camera::kMainTag);
  first->add<engine::Camera>();
  EXPECT_EQ(CommonPelmar::Camera(), first->component<engine::Camera>());
  auto* second = GameObject::create("Cam2");
  second->setTag(engine::Camera::kMainTag);
  second->add<engine::Camera>();
  EXPECT_EQ(CommonPelmar::Camera(), first->component<engine::Camera>()) << "cached";
  // Destroyed at once and not at the end of a frame, so the next call already finds its cached
  // camera gone and must search again.
  destroyImmediate(first);
  EXPECT_EQ(CommonPelmar::Camera(), second->component<engine::Camera>());
}

TEST(CommonPelmar, RaycastsReportTheFirstTransformAndItsPoint) {
  Runtime rt;
  auto* wall = GameObject::create("Wall");
  wall->transform()->setPosition({0, 0, 5});
  // The box is 1 deep and centred on z = 5, so its near face, where the ray enters, is at 4.5.
  wall->add<BoxCollider>()->setSize({4, 4, 1});
  rt.frame(1.0 / 60);
  std::optional<Vec3> hit;
  EXPECT_EQ(CommonPelmar::RaycastBetween(physics::kAllLayers, {0, 0, 0}, {0, 0, 10}, hit), wall->transform());
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->z, 4.5f, 1e-3f);
  // The segment ends at z = 3, short of the wall. The point from the previous hit must be cleared
  // as well.
  EXPECT_EQ(CommonPelmar::RaycastBetween(physics::kAllLayers, {0, 0, 0}, {0, 0, 3}, hit), nullptr) << "stops at end";
  EXPECT_FALSE(hit);
  EXPECT_EQ(CommonPelmar::Raycast(physics::kAllLayers, {0, 0, 0}, {0, 0, 1}, 10, hit), wall->transform());
  EXPECT_EQ(CommonPelmar::Raycast(1u << 7, {0, 0, 0}, {0, 0, 1}, 10, hit), nullptr) << "other layers only";
}

TEST(CommonPelmar, InvokeCallsBackAfterItsDuration) {
  Runtime rt;
  int calls = 0;
  EXPECT_TRUE(CommonPelmar::Invoke(0.1f, [&] { ++calls; }).isActive());
  // Five frames make 0.05 s, half the wait; the ten after that bring it to 0.15 s, past the 0.1 s.
  for (int i = 0; i < 5; ++i) rt.frame(0.01);
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 10; ++i) rt.frame(0.01);
  EXPECT_EQ(calls, 1);
  auto killed = CommonPelmar::Invoke(0.05f, [&] { ++calls; });
  killed.kill();
  for (int i = 0; i < 10; ++i) rt.frame(0.01);
  EXPECT_EQ(calls, 1);
}

TEST(CommonPelmar, SetComponentAddsOnlyWhenMissing) {
  Runtime rt;
  auto* o = GameObject::create("O");
  auto* box = CommonPelmar::SetComponent<BoxCollider>(o->transform());
  EXPECT_EQ(CommonPelmar::SetComponent<BoxCollider>(o->transform()), box);
  EXPECT_EQ(o->componentCount(), 1u);
}

TEST(CommonPelmar, ModuleLookupAndDictionariesComeFromTheTypeRegistry) {
  EXPECT_EQ(CommonPelmar::LoadCheck().name, "com.pelmar");
  // The fallback to the main module prints a message naming the module it looked for, so the
  // output is captured to check it.
  testing::internal::CaptureStdout();
  EXPECT_EQ(CommonPelmar::LoadTools().name, types::kMainModule) << "nothing registered there in this test";
  EXPECT_NE(testing::internal::GetCapturedStdout().find("com.pelmar.tools"), std::string::npos);
  ASSERT_EQ(CommonPelmar::GetTypes("Walk", "com.pelmar").size(), 1u);
  EXPECT_EQ(CommonPelmar::GetTypes("Jump").size(), 1u) << "the main module by default";
  EXPECT_TRUE(CommonPelmar::GetTypes("Walk").empty());

  // The table starts with one entry for each registered enum value, each holding a
  // default-constructed string.
  auto table = CommonPelmar::ToDictionary<Phase, std::string>();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.at(Phase::Move), "");
  EXPECT_EQ(MemberInfoGetting::GetMemberName(&Holder::count), "count");
}

}  // namespace
