/*
 * Launches a one-particle bullet, passes its damage to what the particle strikes, and returns
 * finished effects to the pool. Fire stores the damage and starts the particle system; a later
 * collision callback reads that value. The listener must have run onStart first, because that
 * requests the stop callback.
 */
#include "toolkit/behaviours/bullets/bullets.h"

#include "engine/core/log.h"
#include "toolkit/foundation/pool/pool.h"

namespace Pelmar {

void BulletParticleSystem::Fire(uint32_t layerMask, engine::Transform* target, float attack, float flySpeed,
                                PersonDeadType settingDeadType) {
  (void)layerMask, (void)target, (void)settingDeadType;
  gameObject()->setActive(true);
  // Read at impact, not at launch: a second Fire also changes the damage of a particle still in
  // flight.
  damage = attack;
  engine::ParticleSystem* ps = particleSystem.get();
  if (!ps) {
    engine::log::warning("BulletParticleSystem: '{}' has no particle system to fire", gameObject()->name());
    return;
  }
  ps->startSpeed = flySpeed;
  ps->emit(1);
  collisionEvents.clear();
  ps->play();
}

void BulletParticleSystem::onParticleCollision(engine::GameObject* other) {
  engine::ParticleSystem* ps = particleSystem.get();
  if (!ps || !other) return;
  engine::physics::getCollisionEvents(*ps, other, collisionEvents);
  if (collisionEvents.empty()) return;
  // Damage is dealt once per callback, at the first contact, however many events were collected.
  if (auto* target = other->component<IGunDamage>())
    target->Hit(damage, collisionEvents.front().intersection, PersonDeadType::Blood);
}

void ParticleSystemDestroyListener::onStart() {
  if (engine::ParticleSystem* system = ps.get()) {
    _main = system;
    // Requests the callback that onParticleSystemStopped answers.
    system->stopAction = engine::ParticleStopAction::Callback;
  }
}

void ParticleSystemDestroyListener::onParticleSystemStopped(engine::ParticleSystem& system) {
  (void)system;
  DictPool* pool = DictPool::instance.get();
  if (!pool) {
    // Nothing to return it to: switch it off so the finished effect is not left on screen.
    engine::log::warning("ParticleSystemDestroyListener: no DictPool for '{}'", gameObject()->name());
    gameObject()->setActive(false);
    return;
  }
  pool->Destroy(gameObject(), false, false);
}

}  // namespace Pelmar
