/*
 * Samples animation curves at chosen times and checks the clips put together from them. The curve
 * tests call sampleCurve on hand-written position and rotation keys. The clip tests use the
 * builder and the ready-made clips, then find a bone's curves by path and, where motion matters,
 * sample them with the interpolation stored beside them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Keys need not be evenly spaced: time 2 is halfway between the keys at 1 and 3, so y is 10. A
// step curve keeps a key's value until the next key's exact time, and a curve without keys returns
// the fallback passed in.
TEST(AnimationCurves, PositionCurvesInterpolateBetweenKeysAndHoldOutside) {
  const std::vector<Keyframe<Vec3>> keys{{0, Vec3(0)}, {1, Vec3(10, 0, 0)}, {3, Vec3(10, 20, 0)}};
  struct Case {
    CurveInterpolation mode;
    float time;
    Vec3 expected;
  };
  const Case cases[] = {
      {CurveInterpolation::Linear, -1, Vec3(0)},  // before the first key
      {CurveInterpolation::Linear, 0.25f, Vec3(2.5f, 0, 0)},
      {CurveInterpolation::Linear, 2, Vec3(10, 10, 0)},  // uneven key spacing
      {CurveInterpolation::Linear, 9, Vec3(10, 20, 0)},  // after the last key
      {CurveInterpolation::Step, 0.99f, Vec3(0)},
      {CurveInterpolation::Step, 1, Vec3(10, 0, 0)},
      {CurveInterpolation::Smooth, 1, Vec3(10, 0, 0)},  // passes through its keys
      {CurveInterpolation::Smooth, 3, Vec3(10, 20, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " at " << c.time);
    expectNear(sampleCurve(keys, c.time, c.mode), c.expected);
  }
  EXPECT_EQ(sampleCurve({}, 1, CurveInterpolation::Linear, Vec3(7)), Vec3(7));
}

TEST(AnimationCurves, SmoothCurveHasNoCornerAtAKey) {
  // Linear keys on a straight line: a smooth curve must stay on it, with matching slopes either
  // side of the middle key.
  const std::vector<Keyframe<Vec3>> keys{{0, Vec3(0)}, {1, Vec3(1, 0, 0)}, {2, Vec3(2, 0, 0)}};
  // Each slope is a difference over this step. Near 1 a float is off by about 1e-7, which the
  // division raises to about 1e-4, still far below the tolerance of 1e-2.
  const float h = 1e-3f;
  float before =
      (sampleCurve(keys, 1, CurveInterpolation::Smooth).x - sampleCurve(keys, 1 - h, CurveInterpolation::Smooth).x) / h;
  float after =
      (sampleCurve(keys, 1 + h, CurveInterpolation::Smooth).x - sampleCurve(keys, 1, CurveInterpolation::Smooth).x) / h;
  EXPECT_NEAR(before, after, 1e-2f);
  EXPECT_NEAR(sampleCurve(keys, 0.5f, CurveInterpolation::Smooth).x, 0.5f, 1e-4f);
}

TEST(AnimationCurves, RotationsTakeTheShortWay) {
  // 350 degrees to 10 degrees about y: halfway is 0, not 180.
  const std::vector<Keyframe<Quat>> keys{{0, quatFromEuler({0, 350, 0})}, {1, quatFromEuler({0, 10, 0})}};
  for (auto mode : {CurveInterpolation::Linear, CurveInterpolation::Smooth}) {
    Quat half = sampleCurve(keys, 0.5f, mode);
    EXPECT_NEAR(angleBetween(half, identityQuat()), 0, 0.05f) << int(mode);
    // Blending two unit quaternions component by component can shorten the result, so the length
    // is checked too.
    EXPECT_NEAR(glm::length(half), 1, 1e-5f);
  }
  // A key stored with the opposite sign is the same rotation.
  const std::vector<Keyframe<Quat>> flipped{{0, identityQuat()}, {1, -quatFromEuler({0, 90, 0})}};
  // Ignoring the sign would turn the long way, 270 degrees, and be at -135 halfway instead of 45.
  EXPECT_NEAR(angleBetween(sampleCurve(flipped, 0.5f, CurveInterpolation::Linear), quatFromEuler({0, 45, 0})), 0,
              0.05f);
}

// Three keys are refused with an error each: one with a NaN time, one with a negative time and one
// with an infinite angle. The others may come in any order, and the latest, at 2, sets the length.
TEST(AnimationClips, BuilderSortsKeysMeasuresLengthAndRefusesBadKeys) {
  log::Capture capture;
  auto clip = AnimationClipBuilder("Wave")
                  .position("Arm", 2, Vec3(2, 0, 0))
                  .position("Arm", 0, Vec3(0))
                  .position("Arm", NAN, Vec3(9))
                  .position("Arm", -1, Vec3(9))
                  .euler("Arm/Hand", 1, {0, 0, std::numeric_limits<float>::infinity()})
                  .scale("", 1.5f, Vec3(2))
                  .build();
  EXPECT_EQ(capture.count(log::Level::Error), 3);
  EXPECT_EQ(clip->name(), "Wave");
  EXPECT_FLOAT_EQ(clip->length(), 2);
  const BoneCurves* arm = clip->bone("Arm");
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(arm->position.size(), 2u);
  EXPECT_FLOAT_EQ(arm->position[0].time, 0);
  EXPECT_EQ(clip->bone("Arm/Hand"), nullptr);  // its only key was refused
  ASSERT_NE(clip->bone(""), nullptr);

  // A length given outright can run past the last key, here 4 against 1.
  EXPECT_FLOAT_EQ(AnimationClipBuilder("Long").position("A", 1, Vec3(0)).length(4).build()->length(), 4);
}

// The bob reaches its full offset a quarter of the way through, at 0.5 of 2 s. The spin turns 360
// degrees in 1 s, so 0.375 s gives 135.
TEST(AnimationClips, ReadyMadeClipsLoopBackToTheirRest) {
  const Vec3 rest(0, 1, 0);
  auto bob = clips::bob("Bob", "Body", rest, Vec3(0, 0.2f, 0), 2);
  EXPECT_TRUE(bob->loop());
  EXPECT_FLOAT_EQ(bob->length(), 2);
  const BoneCurves* body = bob->bone("Body");
  expectNear(sampleCurve(body->position, 0, body->interpolation), rest);
  expectNear(sampleCurve(body->position, 0.5f, body->interpolation), rest + Vec3(0, 0.2f, 0));
  expectNear(sampleCurve(body->position, 2, body->interpolation), rest);

  auto spin = clips::spin("Spin", "Wheel", identityQuat(), vec3::right, 1);
  const BoneCurves* wheel = spin->bone("Wheel");
  EXPECT_NEAR(angleBetween(sampleCurve(wheel->rotation, 0.5f, wheel->interpolation), angleAxis(180, vec3::right)), 0,
              0.05f);
  EXPECT_NEAR(angleBetween(sampleCurve(wheel->rotation, 0.375f, wheel->interpolation), angleAxis(135, vec3::right)), 0,
              0.05f);
}

}  // namespace
