/*
 * Checks the bike and rider rigs by building them from the model catalogue, writing the inputs a
 * racer would normally write, and stepping a headless Runtime frame by frame. The bike turns those
 * inputs into crank, wheel, rocking, smoke and seat motion; the rider's effectors are then glued
 * to the bike, so feet and hips follow it. Tests of the two together hand both to a Racer before
 * InitRacer, then let enough frames pass for the glue to take hold. The last tests cover the
 * binding tool that prepares a rider's joints, and the tweened preview poses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/core.h"
#include "engine/tween/tween.h"
#include "game/content/models.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/character_editor_bind.h"
#include "game/models/racer.h"

namespace {
// At this step, 60 frames make one second, so the frame counts below read as times: 30 frames are
// half a second.
constexpr double kDt = 1.0 / 60;

// A bound bike whose inputs (what a racer would write) the test sets directly each frame.
struct BikeRig {
  // Declared first so the engine is running before the constructor body creates objects in it.
  engine::Runtime rt;
  BikeCtr* bike = nullptr;
  explicit BikeRig(int bikeID = 0) {
    bike = models::buildBike(bikeID, engine::GameObject::create("Racer")->transform());
    // Stands in for the binding step. With the flag off, a frame leaves the crank and the smoke
    // still whatever the speeds, as FlatWheelsAndUnboundBikesStayStill checks.
    bike->ifInited = true;
  }
};
}  // namespace

TEST(BikeRig, SeatTargetFollowsStaminaAndEffort) {
  struct Case {
    float ratio, effort;
    engine::Vec3 position;
    float tilt;
  };
  // The first two rows are the tired and the fresh pose at full effort, and effort scales the pose
  // down to nothing at 0. Effort 3 must give the same as 1, so it is clamped. The last row is
  // halfway between tired and fresh, at half effort: height (0.11 + 0.26) / 2 * 0.5 = 0.0925, tilt
  // (40 - 45) / 2 * 0.5 = -1.25.
  const Case cases[] = {
      {0.4f, 1, {0.2f, 0.11f, 0}, 40},
      {0.8f, 1, {0, 0.26f, 0}, -45},
      {0.8f, 0, {0, 0, 0}, 0},
      {0.4f, 3, {0.2f, 0.11f, 0}, 40},
      {0.5454545f, 0.5f, {0.05f, 0.0925f, 0}, -1.25f},
  };
  for (const Case& c : cases) {
    const BikeCtr::SeatPose pose = BikeCtr::SeatTarget(c.ratio, c.effort);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.position[i], c.position[i], 1e-4) << c.ratio << "/" << c.effort;
    EXPECT_NEAR(pose.euler.z, c.tilt, 1e-3) << c.ratio << "/" << c.effort;
  }
}

TEST(BikeRig, SmokeStartsAboveTheThresholdOnly) {
  BikeRig rig;
  // The threshold itself, 6.6, counts as no smoke, both on the way up and on the way back down, so
  // the last step also proves that running smoke stops.
  const std::pair<float, bool> steps[] = {{6.6f, false}, {6.61f, true}, {7, true}, {6.6f, false}};
  for (auto [speed, smoke] : steps) {
    rig.bike->roadSpeed = speed;
    rig.rt.frame(kDt);
    EXPECT_EQ(rig.bike->smokePlaying(), smoke) << speed;
    EXPECT_EQ(rig.bike->bikeSmokeVFX->isEmitting(), smoke);
  }
}

TEST(BikeRig, CrankRocksOnceAndWheelsTurnOncePerTurn) {
  BikeRig rig;
  rig.bike->bikeSpeed = 1;
  rig.bike->shakeBikeStr = 10;
  float peak = 0;
  for (int i = 0; i < 60; ++i) {
    rig.rt.frame(kDt);
    // Euler angles may come back as 350 rather than -10; deltaAngle folds them so that the rocking
    // to either side measures as at most 180 degrees.
    peak = std::max(peak, std::abs(engine::deltaAngle(0, rig.bike->bikeBody->localEulerAngles().x)));
  }
  EXPECT_NEAR(peak, 10, 0.2f);
  EXPECT_LT(engine::angleBetween(rig.bike->frontWheelAxit->localRotation(), engine::identityQuat()), 0.5f)
      << "one crank turn";

  // Wheels, with the frame held level so the wheel height stays the radius.
  rig.bike->shakeBikeStr = 0;
  rig.bike->bikeBody->setLocalRotation(engine::identityQuat());
  // One circumference per second, with the wheel's height above the ground as its radius. The
  // frame of 0.25 s must then give a quarter turn, 90 degrees, and the 45 frames after it (0.75 s)
  // complete the circle.
  rig.bike->roadSpeed = 2 * 3.14f * rig.bike->wheelF->position().y;
  const engine::Quat wheelStart = rig.bike->wheelF->localRotation();
  rig.rt.frame(0.25);
  EXPECT_NEAR(engine::angleBetween(rig.bike->wheelF->localRotation(), wheelStart), 90, 0.5f);
  EXPECT_NEAR(engine::angleBetween(rig.bike->wheelB->localRotation(), wheelStart), 90, 0.5f);
  for (int i = 0; i < 45; ++i) rig.rt.frame(kDt);
  EXPECT_LT(engine::angleBetween(rig.bike->wheelF->localRotation(), wheelStart), 0.5f)
      << "a full wheel turn in a second";
}

TEST(BikeRig, FlatWheelsAndUnboundBikesStayStill) {
  BikeRig rig;
  // Height 0 means radius 0, and dividing the road speed by it would put infinities or NaN into
  // the rotation.
  rig.bike->wheelF->setPosition({0.5f, 0, 0});
  rig.bike->roadSpeed = 5;
  rig.rt.frame(kDt);
  EXPECT_EQ(rig.bike->wheelF->localRotation(), engine::identityQuat()) << "a wheel at height 0 does not spin";
  for (float v : {rig.bike->wheelF->localRotation().x, rig.bike->wheelF->localRotation().w})
    EXPECT_FALSE(std::isnan(v));

  // Both speeds are set high enough to show: 10 is well over the smoke threshold, so only the
  // cleared flag can keep the crank and the smoke still.
  rig.bike->ifInited = false;
  rig.bike->bikeSpeed = 2;
  rig.bike->roadSpeed = 10;
  const engine::Quat crank = rig.bike->frontWheelAxit->localRotation();
  rig.rt.frame(kDt);
  EXPECT_EQ(rig.bike->frontWheelAxit->localRotation(), crank);
  EXPECT_FALSE(rig.bike->smokePlaying());
}

TEST(BikeRig, PedalsTurnWithTheCrank) {
  BikeRig rig;
  const engine::Vec3 before = rig.bike->lfootPos->position();
  rig.bike->bikeSpeed = 1;
  for (int i = 0; i < 30; ++i) rig.rt.frame(kDt);
  const engine::Vec3 after = rig.bike->lfootPos->position();
  EXPECT_GT(glm::length(after - before), 0.2f) << "half a crank turn moves the pedal across";
}

TEST(RiderRig, SweatFollowsTiredness) {
  // The rates fit 186 * (1 - ratio)^2: at 0.5 that is 186 * 0.25 = 46.5. A ratio below zero is
  // held at 0; without that, -1 would give 744.
  const std::pair<float, float> cases[] = {{1, 0}, {0.5f, 46.5f}, {0, 186}, {-1, 186}};
  for (auto [ratio, rate] : cases) EXPECT_NEAR(CharacterCtr::SweatRateFor(ratio), rate, 1e-3) << ratio;
}

TEST(RiderRig, TemplatesWithoutARacerRunSafely) {
  engine::Runtime rt;
  // No parent and no Racer: the rider must get through a frame with nobody to read stamina from,
  // and sweat nothing.
  CharacterCtr* rider = models::buildRider(0, nullptr);
  rt.frame(kDt);
  EXPECT_EQ(rider->sweatRate(), 0);
}

TEST(RiderRig, EffectorsSnapOntoTheBikeWithinAFifthOfASecond) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("Racer");
  // Away from the origin, so that mixing up local and world positions while gluing would show in
  // the distances below.
  o->transform()->setPosition({5, 0, 1});
  auto* racer = o->add<Racer>();
  racer->_bikeCtr = models::buildBike(2, o->transform());
  racer->_characterCtr = models::buildRider(0, o->transform());
  racer->InitRacer();
  CharacterCtr* rider = racer->_characterCtr.get();
  // Six frames are 0.1 s, still too early for the glue; the eight after them bring it to about
  // 0.23 s, just past the fifth of a second.
  for (int i = 0; i < 6; ++i) rt.frame(kDt);
  EXPECT_FALSE(rider->boundToBike());
  for (int i = 0; i < 8; ++i) rt.frame(kDt);
  EXPECT_TRUE(rider->boundToBike());
  // The glue works by parenting: the rider's foot effector becomes a child of the bike's pedal
  // point, which is why it keeps up when the crank turns below.
  EXPECT_EQ(rider->lfootPos->parent(), racer->_bikeCtr->lfootPos.get());
  EXPECT_LT(glm::length(rider->assPos->position() - racer->_bikeCtr->assPosInner->position()), 1e-4f);
  racer->_bikeCtr->bikeSpeed = 1;
  for (int i = 0; i < 15; ++i) rt.frame(kDt);
  EXPECT_LT(glm::length(rider->rfootPos->position() - racer->_bikeCtr->rfootPos->position()), 1e-4f)
      << "feet ride the pedals";
}

// Every bike of the catalogue at the sizes the race and the room give them, seated and standing
// (fresh, full effort: the seat point high and tilted forward), tired and leaning back, with the
// frame rocking: through a whole crank turn each foot's sole stays on its pedal, and the hips
// keep the seat point's tilt.
TEST(RiderRig, FeetStayOnThePedalsThroughTheCrankTurn) {
  struct Pose {
    float ratio, effort;
  };
  for (int bikeID = 0; bikeID < models::kBikeCount; ++bikeID)
    for (float scale : {0.7f, 0.9f, 1.0f})
      for (Pose pose : {Pose{1, 0}, Pose{1, 1}, Pose{0.4f, 1}, Pose{0.55f, 0.6f}}) {
        // A fresh engine for each combination, so no object or pose carries over from the one
        // before.
        engine::Runtime rt;
        auto* o = engine::GameObject::create("Racer");
        auto* racer = o->add<Racer>();
        BikeCtr* bike = models::buildBike(bikeID, o->transform());
        bike->transform()->setLocalScale(engine::Vec3(scale));
        racer->_bikeCtr = bike;
        racer->_characterCtr = models::buildRider(1, o->transform());
        racer->InitRacer();
        racer->setEnabled(false);  // the test writes the racer's outputs itself
        CharacterCtr* rider = racer->_characterCtr.get();
        engine::Transform* feet[2] = {rider->transform()->findDeep("rider:LeftFoot"),
                                      rider->transform()->findDeep("rider:RightFoot")};
        engine::Transform* pedals[2] = {bike->lfootPos.get(), bike->rfootPos.get()};
        engine::Transform* hips = rider->transform()->findDeep("rider:Hips");
        for (int i = 0; i < 70; ++i) rt.frame(kDt);  // glued and turned, as before the start
        ASSERT_TRUE(rider->riding());
        // Stamina is set as a share of the racer's own maximum, since the seat pose depends on the
        // ratio and not on the amount.
        racer->_stamina = pose.ratio * racer->_maxStamina;
        racer->fPercent = pose.effort;
        bike->shakeBikeStr = 18 * pose.effort;
        // The crank stands still meanwhile, so the measured turn does not include the seat point's
        // move into the pose.
        for (int i = 0; i < 40; ++i) rt.frame(kDt);  // the seat point settled on the pose
        bike->bikeSpeed = 1;
        float worst = 0;
        for (int i = 0; i < 60; ++i) {
          rt.frame(kDt);
          // The larger error of both feet over the whole turn is kept, so one bad crank angle
          // fails the combination. It is an EXPECT after the loop, which lets the remaining bikes
          // and scales still report.
          for (int k = 0; k < 2; ++k) worst = std::max(worst, glm::length(feet[k]->position() - pedals[k]->position()));
          const float tilt = engine::angleBetween(hips->rotation(), bike->assPosInner->rotation());
          ASSERT_LT(tilt, 0.5f) << "the hips keep the seat's tilt";
        }
        EXPECT_LT(worst, 0.02f) << "bike " << bikeID << " at scale " << scale << ", stamina " << pose.ratio
                                << ", effort " << pose.effort;
      }
}

// While seated the hips sit on the seat point itself; a results pose ends the riding.
TEST(RiderRig, SeatedHipsSitOnTheSeatAndAPoseStandsTheRiderUp) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("Racer");
  auto* racer = o->add<Racer>();
  BikeCtr* bike = models::buildBike(0, o->transform());
  racer->_bikeCtr = bike;
  racer->_characterCtr = models::buildRider(0, o->transform());
  racer->InitRacer();
  racer->setEnabled(false);
  CharacterCtr* rider = racer->_characterCtr.get();
  engine::Transform* hips = rider->transform()->findDeep("rider:Hips");
  engine::Transform* thigh = rider->transform()->findDeep("rider:LeftUpLeg");
  // Taken before the first frame, while the leg is still in its rest pose; it is the reference
  // both for the bending and for the return to rest.
  const engine::Quat thighRest = thigh->localRotation();
  bike->bikeSpeed = 1;
  for (int i = 0; i < 60; ++i) {
    rt.frame(kDt);
    // The first 16 frames, about 0.27 s, are skipped because the hips reach the seat only once the
    // glue has taken hold.
    if (i > 15) {
      ASSERT_LT(glm::length(hips->position() - rider->assPos->position()), 0.035f);  // 3 cm above it
    }
  }
  EXPECT_GT(engine::angleBetween(thigh->localRotation(), thighRest), 20) << "the legs bend";
  rider->PlayPose("Defeat");
  EXPECT_FALSE(rider->riding());
  // No frame runs after PlayPose, so the pose call itself must put the leg back to rest.
  EXPECT_LT(engine::angleBetween(thigh->localRotation(), thighRest), 1e-3f);
}

// The binding tool runs when a rider model is built, once per look and run: later scenes copy
// the kept model and log nothing.
TEST(RiderRig, TheBindingToolRunsOncePerModel) {
  engine::Runtime rt;
  rt.registerScene(1, {"a", [] { models::copyRider(0, nullptr); }});
  // Capturing starts before the first load, the one that builds the model. A build on each of the
  // three loads would log 6 of these lines ("deleted successfully") instead of 2.
  engine::log::Capture lines;
  for (int i = 0; i < 3; ++i) rt.loadSceneImmediate(1);
  int cleaned = 0;
  for (const auto& line : lines.lines()) cleaned += line.text == "删除成功";
  EXPECT_EQ(cleaned, 2) << "both feet of one model, once";
  CharacterCtr* copy = models::copyRider(0, nullptr);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->gameObject()->activeInHierarchy());
  EXPECT_TRUE(copy->lfootPos) << "the copy keeps the effectors the tool handed over";
}

TEST(RiderRig, GlueDiesWithTheRider) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("Racer");
  auto* racer = o->add<Racer>();
  racer->_bikeCtr = models::buildBike(0, o->transform());
  racer->_characterCtr = models::buildRider(0, o->transform());
  racer->InitRacer();
  rt.frame(kDt);
  // Destroyed after a single frame, while the glue is still pending. The 20 frames that follow run
  // past the moment it would have fired, and it must not hang anything on the pedal.
  engine::destroy(racer->_characterCtr->gameObject());
  for (int i = 0; i < 20; ++i) rt.frame(kDt);
  EXPECT_TRUE(racer->_characterCtr.empty());
  EXPECT_EQ(racer->_bikeCtr->lfootPos->childCount(), 0u);
}

TEST(RigBinding, RebindingKeepsOneHingeAndFeetAreCleanedOnce) {
  engine::Runtime rt;
  CharacterCtr* rider = models::buildRider(0, nullptr);
  auto* bind = rider->gameObject()->component<CharacterEditorBind>();
  ASSERT_TRUE(bind);
  EXPECT_EQ(bind->LhandBone->gameObject()->components<engine::physics::HingeJoint>().size(), 1u);
  EXPECT_TRUE(bind->LtoDelfoot && !bind->LtoDelfoot->gameObject()->component<engine::physics::Rigidbody>());
  engine::log::Capture capture;
  // The model came already bound, so this is a second binding: it removes the old hinge, logs that
  // one joint was deleted, and adds a new one. The hinge is looked up again afterwards because the
  // earlier one is gone.
  bind->BindLH();
  EXPECT_TRUE(capture.contains("删除了1个关节，记得手动对圆心"));
  EXPECT_EQ(bind->LhandBone->gameObject()->components<engine::physics::HingeJoint>().size(), 1u);
  auto* hinge = bind->LhandBone->gameObject()->component<engine::physics::HingeJoint>();
  EXPECT_EQ(hinge->connectedBody(), bind->LhandPos.get());
  EXPECT_TRUE(hinge->useLimits());
  EXPECT_FLOAT_EQ(hinge->limits().max, 45);
  // The spare foot was cleaned when the model was built, so binding the left foot again only
  // reports that it has already been deleted.
  bind->BindLF();
  EXPECT_TRUE(capture.contains("已经删除了"));
  auto* seat = bind->AssBone->gameObject()->component<engine::physics::HingeJoint>();
  EXPECT_FLOAT_EQ(seat->spring().spring, 100);
  EXPECT_FLOAT_EQ(seat->limits().min, -6);
  EXPECT_EQ(rider->assPos.get(), bind->AssPos->transform());
}

TEST(RigBinding, AModelWithoutAHeadReportsInsteadOfFailing) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("Bare");
  o->add<CharacterCtr>();
  auto* bind = o->add<CharacterEditorBind>();
  engine::log::Capture capture;
  bind->GetHandsAndFoots();
  bind->SetHead();
  bind->BindRH();
  // The three calls must log exactly two errors between them and still return.
  EXPECT_EQ(capture.count(engine::log::Level::Error), 2);
  EXPECT_TRUE(bind->HeadBone.empty());
}

TEST(BikeRig, PreviewPosesTweenAndDieWithTheBike) {
  engine::Runtime rt;
  BikeCtr* bike = models::buildBike(4, nullptr);
  bike->Pos1();
  // Pos1 jumps to the top speed at once and then tweens down to 1; 200 frames, about 3.3 s, let it
  // finish.
  EXPECT_FLOAT_EQ(bike->bikeSpeed, BikeCtr::maxbikeSpeed);
  for (int i = 0; i < 200; ++i) rt.frame(kDt);
  EXPECT_NEAR(bike->bikeSpeed, 1, 1e-4);
  EXPECT_LT(glm::length(bike->assPos->localPosition() - engine::Vec3(-0.5f, 0.89f, 0)), 1e-4f);
  bike->Shake();
  bike->Pos3();
  rt.frame(kDt);
  // Proves that tweens are running before the bike goes; otherwise the zero at the end would show
  // nothing.
  EXPECT_GT(engine::tween::activeCount(), 0);
  engine::destroy(bike->gameObject());
  for (int i = 0; i < 3; ++i) rt.frame(kDt);
  EXPECT_EQ(engine::tween::activeCount(), 0) << "the bike's tweens end with it";
}
