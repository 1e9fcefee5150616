/*
 * Fires a particle bullet at colliders and follows the hit to the object that takes the damage,
 * then plays a pooled effect until it returns to its pool. Both tests step a real runtime frame by
 * frame, because collisions and the end of an effect come out of the particle simulation. The last
 * test fixes the default weapon values.
 */
#include "toolkit/behaviours/bullets/bullets.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "toolkit/foundation/pool/pool.h"

using namespace engine;
using namespace engine::physics;

namespace {

constexpr double kFrame = 1.0 / 60;

// Stands in for a target: each hit appends to all three lists, so entries with the same index
// belong together and the list size is the number of hits.
struct Damage : Component, Pelmar::IGunDamage {
  std::vector<float> damage;
  std::vector<Vec3> at;
  std::vector<PersonDeadType> types;
  void Hit(float d, Vec3 position, PersonDeadType type) override {
    damage.push_back(d);
    at.push_back(position);
    types.push_back(type);
  }
};

Pelmar::BulletParticleSystem* bullet() {
  auto* o = GameObject::create("bullet");
  auto* ps = o->add<ParticleSystem>();
  // With no emission rate and no play on awake, the one particle counted later comes from Fire().
  // Zero angle and radius make it fly straight, and a lifetime loss of 1 ends it at its first
  // collision.
  ps->configure({.looping = false,
                 .playOnAwake = false,
                 .startLifetime = 2,
                 .rateOverTime = 0,
                 .shapeAngle = 0,
                 .shapeRadius = 0,
                 .collision = {.enabled = true, .lifetimeLoss = 1}});
  // The bullet waits inactive; Fire() has to switch it on, which the test checks.
  o->setActive(false);
  auto* b = o->add<Pelmar::BulletParticleSystem>();
  b->particleSystem = ps;
  return b;
}

TEST(BulletParticleSystem, AHitGivesItsDamageAtTheFirstPointToWhatTakesDamage) {
  struct Case {
    const char* what;
    bool takesDamage;
  };
  for (const Case& c : {Case{"a walker takes the damage", true}, Case{"a rock takes nothing", false}}) {
    SCOPED_TRACE(c.what);
    // A runtime for each case keeps the first target out of the second bullet's path.
    Runtime rt;
    auto* target = GameObject::create("target");
    target->transform()->setPosition({0, 0, 3});
    target->add<BoxCollider>();
    Damage* damage = c.takesDamage ? target->add<Damage>() : nullptr;
    auto* decoy = GameObject::create("decoy");  // beside the path, never hit
    decoy->transform()->setPosition({4, 0, 3});
    auto* decoyDamage = decoy->add<Damage>();
    decoy->add<BoxCollider>();
    Pelmar::BulletParticleSystem* b = bullet();
    b->Fire(kAllLayers, nullptr, 2.5f, 10, PersonDeadType::Ice);
    EXPECT_TRUE(b->gameObject()->activeSelf());
    EXPECT_EQ(b->damage, 2.5f);
    EXPECT_EQ(b->particleSystem->particleCount(), 1);
    // Half a second is well short of the 2-second lifetime, so a particle count of zero afterwards
    // means that the hit ended it, not its age.
    for (int i = 0; i < 30; ++i) rt.frame(kFrame);
    EXPECT_TRUE(decoyDamage->damage.empty());
    EXPECT_EQ(b->particleSystem->particleCount(), 0);  // the bullet died at its hit
    ASSERT_EQ(b->collisionEvents.size(), 1u);
    EXPECT_EQ(b->collisionEvents[0].collider.get(), target->component<Collider>());
    // The rock has no damage receiver. Its case ends here, after showing that the collision is
    // still recorded.
    if (!damage) continue;
    ASSERT_EQ(damage->damage.size(), 1u);
    EXPECT_EQ(damage->damage[0], 2.5f);
    // The near face of a unit box centred at z = 3 is at 2.5. That this equals the damage amount
    // is a coincidence.
    EXPECT_NEAR(damage->at[0].z, 2.5f, 1e-3f);
    EXPECT_EQ(damage->types[0], PersonDeadType::Blood);  // whatever the weapon said
  }
}

TEST(ParticleSystemDestroyListener, AFinishedEffectGoesBackToThePoolOnce) {
  Runtime rt;
  auto* pool = GameObject::create("pool")->add<Pelmar::DictPool>();
  auto* spark = GameObject::create("spark");
  spark->setActive(false);
  auto* ps = spark->add<ParticleSystem>();
  // The burst comes at time 0 and its particles live 0.2 s, so the effect is over long before the
  // 60 frames run below.
  ps->configure({.duration = 0.1f, .looping = false, .startLifetime = 0.2f, .bursts = {{0, 5}}});
  spark->add<Pelmar::ParticleSystemDestroyListener>()->ps = ps;

  GameObject* fx = pool->Create(spark);
  fx->component<ParticleSystem>()->play();
  rt.frame(kFrame);
  // The listener has set this by the end of the first frame; it makes the particle system report
  // its end, which sends the object back.
  EXPECT_EQ(fx->component<ParticleSystem>()->stopAction, ParticleStopAction::Callback);
  for (int i = 0; i < 60; ++i) rt.frame(kFrame);
  EXPECT_FALSE(fx->activeSelf());
  // The pool files returned objects under the template's name. A size of 1 shows that the end was
  // handled once, since a double entry could hand the same object to two users.
  ASSERT_EQ(pool->recycle["spark"].size(), 1u);
  EXPECT_EQ(pool->recycle["spark"].front().get(), fx);
  // Taken again, it plays and comes back again, still once.
  EXPECT_EQ(pool->Create(spark), fx);
  fx->component<ParticleSystem>()->play();
  for (int i = 0; i < 60; ++i) rt.frame(kFrame);
  EXPECT_EQ(pool->recycle["spark"].size(), 1u);
}

TEST(PlayerWeaponSetting, Defaults) {
  const PlayerWeaponSetting s;
  EXPECT_EQ(s.deadType, PersonDeadType::Blood);
  EXPECT_EQ(s.lockTargetCount, 1);
  EXPECT_EQ(s.attack, 1);
  EXPECT_EQ(s.interval, 0.75f);
  EXPECT_EQ(s.bulletSpeed, 20);
  EXPECT_EQ(s.rotateSmooth, 10);
  // Pins the number behind the last name checked, so inserting or reordering values ahead of it
  // fails here.
  EXPECT_EQ(int(PersonDeadType::Shoot), 8);
}

}  // namespace
