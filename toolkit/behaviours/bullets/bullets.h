#pragma once
// Gameplay hooks for shooting and pickups: how a hit person dies (PersonDeadType), a one-shot
// particle bullet that reports its hits with a damage value (Pelmar::BulletParticleSystem), the
// weapon settings asset (PlayerWeaponSetting), a listener that hands a finished particle effect
// back to the object pool (Pelmar::ParticleSystemDestroyListener), and the interfaces through
// which gold pickups are collected and spent (Pelmar::IGoldStuff, Pelmar::IGoldItemOnBag).
//
// Costs: a bullet's hits arrive once per physics step and object hit (one event list refill and
// one component lookup each); the destroy listener costs nothing until its effect stops.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/render/particles.h"

enum class PersonDeadType {
  None = 0,
  Cut = 1,
  Smash = 2,
  Burn = 3,
  Bomb = 4,
  Blood = 5,
  Ice = 6,
  Puppet = 7,
  Shoot = 8
};

namespace Pelmar {

class IBullet {
 public:
  virtual ~IBullet() = default;
  virtual void Fire(uint32_t layerMask, engine::Transform* target, float damage, float flySpeed,
                    PersonDeadType settingDeadType) {
    (void)layerMask, (void)target, (void)damage, (void)flySpeed, (void)settingDeadType;
  }
};

/// Whatever takes a bullet's damage.
class IGunDamage {
 public:
  virtual ~IGunDamage() = default;
  virtual void Hit(float damage, engine::Vec3 position, PersonDeadType type) = 0;
};

/// A bullet that is one particle: Fire launches it, and each object its particle hits that has
/// an IGunDamage takes `damage` at the first hit point, dying by Blood. The particle system
/// needs collisions on (ParticleSettings::collision) to hit anything.
class BulletParticleSystem : public engine::Component,
                             public IBullet,
                             public engine::physics::ParticleCollisionListener {
 public:
  engine::Ref<engine::ParticleSystem> particleSystem;
  std::vector<engine::physics::ParticleCollisionEvent> collisionEvents;
  float damage = 0;

  /// Activates the bullet, sets the damage and the particles' start speed, emits one particle and
  /// plays. `layerMask`, `target` and `settingDeadType` are not used.
  void Fire(uint32_t layerMask, engine::Transform* target, float attack, float flySpeed,
            PersonDeadType settingDeadType) override;

  void onParticleCollision(engine::GameObject* other) override;
};

/// Returns its object to the pool (DictPool::instance, deactivated, queued under its name, not
/// moved) when the watched particle system stops.
class ParticleSystemDestroyListener : public engine::Component, public engine::ParticleStopListener {
 public:
  engine::Ref<engine::ParticleSystem> ps;
  /// The watched system's main settings.
  engine::Ref<engine::ParticleSystem> _main;

  void onParticleSystemStopped(engine::ParticleSystem& system) override;

 protected:
  void onStart() override;
};

class IGoldStuff {
 public:
  virtual ~IGoldStuff() = default;
  virtual void Put(engine::Transform* transform, engine::Transform* last) { (void)transform, (void)last; }
  virtual void Drop() {}
  virtual void Custom() {}
  virtual void Spend(engine::Transform* target) { (void)target; }
  virtual void SmoothSet(bool use, float s, int index, int total) { (void)use, (void)s, (void)index, (void)total; }
};

class IGoldItemOnBag {
 public:
  virtual ~IGoldItemOnBag() = default;
  virtual float GetSpeed() = 0;
  virtual void InBag(engine::Transform* gold) { (void)gold; }
  virtual engine::Transform* LastOne(engine::Transform* self) = 0;
};

}  // namespace Pelmar

/// A weapon's settings asset: plain data.
class PlayerWeaponSetting {
 public:
  uint32_t layer = 0;
  /// The bullet template.
  engine::Ref<engine::GameObject> bullet;
  PersonDeadType deadType = PersonDeadType::Blood;
  int lockTargetCount = 1;
  float attack = 1;
  /// Seconds between shots.
  float interval = 0.75f;
  float bulletSpeed = 20;
  float rotateSmooth = 10;
};
