// The virtual-camera rig and the quality levels.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

// Gives a test its main camera. The tag, not the object's name, is what Camera::kMainTag supplies.
// Callers construct a Runtime first, because the objects live in it.
Camera* mainCamera(bool orthographic) {
  auto* o = GameObject::create("Main Camera");
  o->setTag(Camera::kMainTag);
  auto* cam = o->add<Camera>();
  cam->orthographic = orthographic;
  return cam;
}

TEST(VirtualCamera, TheMainCameraTakesTheActiveRigsPoseAndLensAfterTheLateSteps) {
  Runtime rt;
  Camera* cam = mainCamera(true);
  auto* target = GameObject::create("target");
  target->transform()->setPosition({4, 0, 2});
  auto* rig = GameObject::create("rig")->add<VirtualCamera>();
  rig->follow = target->transform();
  rig->lookAt = target->transform();
  rig->followOffset = {0, 10, -10};
  rig->positionDamping = 0.5f;
  rig->lens.orthographicSize = 7;

  rt.frame(1.0 / 60);  // a rig that goes live cuts to its place
  // Target plus follow offset: (4, 0, 2) + (0, 10, -10) = (4, 10, -8). The damping of 0.5 must not
  // slow this first placement.
  EXPECT_NEAR(glm::distance(cam->transform()->position(), Vec3(4, 10, -8)), 0, 1e-4f);
  EXPECT_NEAR(glm::dot(cam->transform()->forward(), glm::normalize(Vec3(0, -10, 10))), 1, 1e-4f);
  EXPECT_FLOAT_EQ(cam->orthographicSize, 7);

  // Damped: the same share of the gap at any frame rate (1 - e^(-t / 0.5) after t seconds).
  for (double dt : {1.0 / 60, 1.0 / 20}) {
    target->transform()->setPosition({4, 0, 2});
    // Both passes start with the rig exactly at target plus offset, so moving the target 10 along
    // x leaves a gap of 10 on that axis alone.
    rig->transform()->setPosition({4, 10, -8});
    target->transform()->setPosition({14, 0, 2});
    const int frames = dt < 0.02 ? 30 : 10;  // half a second either way
    for (int i = 0; i < frames; ++i) rt.frame(dt);
    // The elapsed time equals the damping, so about 63% of the gap is closed and x ends near 10.32
    // for either step length.
    EXPECT_NEAR(cam->transform()->position().x, 4 + 10 * (1 - std::exp(-1.0)), 0.01) << dt;
  }

  // A rig of higher priority takes over; disabling it hands back.
  auto* close = GameObject::create("close")->add<VirtualCamera>();
  close->priority = 20;
  // With nothing to follow or look at, this rig's own transform is the pose the camera must copy.
  close->transform()->setPosition({0, 3, 0});
  close->lens.orthographicSize = 0;  // kept above zero
  rt.frame(1.0 / 60);
  EXPECT_EQ(VirtualCamera::active(), close);
  EXPECT_EQ(cam->transform()->position(), Vec3(0, 3, 0));
  EXPECT_GT(cam->orthographicSize, 0);
  close->setEnabled(false);
  rt.frame(1.0 / 60);
  EXPECT_EQ(VirtualCamera::active(), rig);
  EXPECT_FLOAT_EQ(cam->orthographicSize, 7);
}

TEST(QualitySettings, LevelsFromLowestToHighestApplyTheirBudgetsAndExpensiveChangesOnlyWhenAsked) {
  Runtime rt;
  const auto names = QualitySettings::names();
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names.front(), "Very Low");
  EXPECT_EQ(names.back(), "Ultra");
  EXPECT_EQ(QualitySettings::level(), QualitySettings::kDefaultLevel);
  // The default draws as without levels.
  EXPECT_EQ(QualitySettings::current().renderScale, 1);
  EXPECT_EQ(QualitySettings::current().antiAliasing, 0);
  EXPECT_EQ(QualitySettings::current().particleBudget, 0);
  for (size_t i = 1; i < QualitySettings::levels().size(); ++i)
    EXPECT_GE(QualitySettings::levels()[i].renderScale, QualitySettings::levels()[i - 1].renderScale);

  QualitySettings::setLevel(5, false);
  EXPECT_EQ(QualitySettings::level(), 5);
  EXPECT_EQ(QualitySettings::antiAliasing(), 0);  // not applied yet
  // The level is already 5 here, so asking for the same level again must still apply the change
  // that was held back.
  QualitySettings::setLevel(5, true);
  EXPECT_EQ(QualitySettings::antiAliasing(), 4);
  // Out-of-range levels are clamped: 99 becomes 5 and -3 becomes 0.
  QualitySettings::setLevel(99);
  EXPECT_EQ(QualitySettings::level(), 5);
  QualitySettings::setLevel(-3);
  EXPECT_EQ(QualitySettings::level(), 0);

  // Level 0 is still in force from the clamp above. Both the 500 emitted and the maximum of 1000
  // exceed its budget.
  auto* ps = GameObject::create("dust")->add<ParticleSystem>();
  ps->maxParticles = 1000;
  ps->emit(500);
  EXPECT_EQ(ps->particleCount(), 64);  // the lowest level's budget

  // Parsing refuses what setLevel would clamp, and "2.5" is not read as 2.
  for (const char* bad : {"6", "-1", "x", "", "2.5"}) EXPECT_FALSE(QualitySettings::parseLevel(bad)) << bad;
  EXPECT_EQ(QualitySettings::parseLevel("0").valueOr(-1), 0);
}

}  // namespace
