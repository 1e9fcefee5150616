#pragma once
// The simulation service on Bullet. Private to engine/physics: nothing outside includes it.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/render/particles.h"

namespace engine::physics::detail {

struct BodyState;

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

enum ObjectTag : int { kTagBody = 1, kTagSolo = 2 };

struct ColliderState {
  Collider* collider = nullptr;
  uint64_t seq = 0;
  BodyState* owner = nullptr;  // body it moves with (compound part or solo follower)
  bool inCompound = false;
  int childIndex = -1;
  std::shared_ptr<const TriangleData> meshData;
  std::shared_ptr<void> meshTree;  // the shared search tree `shape` scales (declared first: outlives it)
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // solo colliders only
  bool shapeDirty = true;
  bool inWorld = false;
  Vec3 builtScale{0};
  btTransform lastPose = btTransform::getIdentity();    // solo: pose last given to Bullet
  btTransform childLocal = btTransform::getIdentity();  // compound part: pose in the body
  int layer = 0;
  bool syncPending = false;  // listed for this sync
};

struct BodyState {
  Rigidbody* body = nullptr;
  uint64_t seq = 0;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderState*> parts;  // in seq order
  bool shapeDirty = true;
  bool settingsDirty = true;
  bool inWorld = false;
  int depth = 0;
  Vec3 lastPosition{0};
  Quat lastRotation{1, 0, 0, 0};
  Vec3 preStepVelocity{0};
  int layer = 0;
  size_t writeIndex = 0;     // place in the write order
  bool syncPending = false;  // listed for this sync
};

/// The joints' constraint. A limited angle axis costs the solver two rows on every iteration of
/// every step, although a limit row only ever pushes once the joint could reach the limit within
/// the step. This leaves out the rows of axes that are far from both limits for their current
/// turning speed; such rows would have added zero impulse, so the motion is unchanged.
class JointConstraint final : public btGeneric6DofSpring2Constraint {
 public:
  using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;
  void getInfo1(btConstraintInfo1* info) override;
  float stepSeconds = 0.02f;  // the step being solved, set before each one
};

struct JointState {
  Joint* joint = nullptr;
  uint64_t seq = 0;
  std::unique_ptr<JointConstraint> constraint;
  BodyState* own = nullptr;
  BodyState* connected = nullptr;
  bool dirty = true;
  bool broken = false;  // waiting for its deferred destroy
};

/// What the pair filter and the contact code need to know about one collision object.
struct ObjectInfo {
  BodyState* body = nullptr;  // moving body (own or owner), if any
  ColliderState* solo = nullptr;
  int layer = 0;
  bool trigger = false;
  bool dynamic = false;
  bool controller = false;
};

class World final : public engine::Service {
 public:
  World();
  ~World() override;

  static World& get() { return Runtime::current().service<World>(); }
  static World* find() { return Runtime::exists() ? Runtime::current().findService<World>() : nullptr; }

  engine::ServiceOrder order() const override { return {engine::ServicePhase::Physics, 0}; }
  void onPhysicsStep(float dt) override;

  /// The hits of a particle system in the last step (particle_collision.h).
  int particleEvents(const ParticleSystem& system, const GameObject* other,
                     std::vector<ParticleCollisionEvent>& out) const;

  // Registration from the components.
  void addCollider(Collider* c);
  void removeCollider(Collider* c);
  void colliderChanged(Collider* c);
  void addBody(Rigidbody* b);
  void removeBody(Rigidbody* b);
  void bodySettingsChanged(Rigidbody* b);
  void addJoint(Joint* j);
  void removeJoint(Joint* j);
  void jointChanged(Joint* j);

  /// Brings Bullet up to date with the components and transforms. `dt` > 0 only right before a
  /// step (kinematic bodies then get the velocity of their move). After a change of components
  /// or settings every collider and body is looked at; otherwise only those whose transforms
  /// changed since the last call.
  void prepare(float dt);

  Settings settings;
  void applySettings();
  void setLayerCollision(int a, int b, bool on);
  bool layersCollide(int a, int b) const { return (matrix_[size_t(a & 31)] >> (unsigned(b) & 31u)) & 1u; }
  uint32_t maskOf(int layer) const { return matrix_[size_t(layer & 31)]; }

  ObjectInfo info(const btCollisionObject* o) const;
  /// Collider hit on an object: child index for compound bodies.
  ColliderState* colliderAt(const btCollisionObject* o, int childIndex) const;
  bool seesTriggers(QueryTriggerInteraction q) const {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && settings.queriesHitTriggers);
  }
  btDiscreteDynamicsWorld& dynamics() { return *world_; }
  /// Longest ray worth casting from `origin`: to the far side of everything, plus a margin.
  float reach(Vec3 origin) const;
  void fillHit(RaycastHit& hit, ColliderState* cs, Vec3 origin, Vec3 dir, float distance, Vec3 normal,
               int triangle) const;

  uint32_t moveController(CharacterController* cc, Vec3 displacement);
  WorldStats stats();

 private:
  void place(ColliderState* cs);
  void detach(ColliderState* cs);
  void buildShape(ColliderState* cs, Vec3 scale);
  void rebuildBody(BodyState* bs);
  void applyBodySettings(BodyState* bs);
  void addBodyToWorld(BodyState* bs);
  void removeBodyFromWorld(BodyState* bs);
  void addSoloToWorld(ColliderState* cs);
  void removeSoloFromWorld(ColliderState* cs);
  void dropJointsOf(BodyState* bs);
  void buildJoint(JointState* js);
  void destroyConstraint(JointState* js);
  void prepareAll(float dt);
  /// False when a change needs the full pass (a collider moved to another body).
  bool prepareChanged(float dt);
  void syncBody(BodyState* bs, bool stepping);
  void syncCollider(ColliderState* cs);
  void watch(const Transform* t, ColliderState* cs, BodyState* bs);
  void unwatch(const Transform* t, ColliderState* cs, BodyState* bs);
  void writeBack();
  void checkBreaks();
  void dispatchContacts();
  void collideParticles();
  void dispatchParticleHits();
  BodyState* findOwner(Collider* c) const;
  void refilterAll();

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> filter_;

  std::vector<std::unique_ptr<ColliderState>> colliders_;  // in seq order
  std::vector<std::unique_ptr<BodyState>> bodies_;         // in seq order
  std::vector<std::unique_ptr<JointState>> joints_;        // in seq order
  std::vector<BodyState*> writeOrder_;                     // parents before children
  // The colliders and body on each watched transform (Transform::setWatched), for syncing
  // only what changed.
  struct Watch {
    BodyState* body = nullptr;
    std::vector<ColliderState*> colliders;
  };
  std::unordered_map<const Transform*, Watch> watches_;
  std::vector<Transform*> changed_;               // taken from the transforms by each prepare
  std::vector<BodyState*> pendingBodies_;         // this sync's, in write order
  std::vector<ColliderState*> pendingColliders_;  // this sync's, in seq order
  bool syncAll_ = true;                           // components or settings changed: look at everything next time
  uint64_t posesRead_ = 0;
  bool placementDirty_ = true;
  bool writeOrderDirty_ = true;
  bool refilter_ = false;
  uint64_t nextSeq_ = 1;
  uint64_t steps_ = 0;
  std::array<uint32_t, 32> matrix_;
  float lastDt_ = 0.02f;

  // Contact bookkeeping, kept between steps so a steady step allocates nothing.
  struct PairKey {
    uint64_t a, b;
    auto operator<=>(const PairKey&) const = default;
  };
  struct PairRecord {
    PairKey key;
    Ref<Collider> a, b;
    bool trigger = false;
  };
  struct ContactEntry {  // one manifold point (or a bare trigger overlap) of a collider pair
    PairKey key;
    uint32_t order = 0;  // keeps manifold order within a pair
    ColliderState* a = nullptr;
    ColliderState* b = nullptr;
    bool trigger = false;
    bool hasPoint = false;
    ContactPoint point;
  };
  enum class Phase { Enter, Stay, Exit };
  struct ContactEvent {
    Phase phase = Phase::Enter;
    bool trigger = false;
    Ref<Collider> a, b;
    Vec3 velocityA{0}, velocityB{0};
    size_t firstPoint = 0, pointCount = 0;  // in eventPoints_, as seen from a
  };
  void deliver(const ContactEvent& e);
  std::vector<ContactEntry> contactEntries_;
  std::vector<PairRecord> touching_;  // sorted by key
  std::vector<PairRecord> nextTouching_;
  std::vector<ContactEvent> events_;
  std::vector<ContactPoint> eventPoints_;
  Collision forA_, forB_;

  // Particle hits of the last step, one record per colliding system (kept for their capacity).
  struct ParticleHits {
    Ref<ParticleSystem> system;
    std::vector<ParticleCollisionEvent> events;
    std::vector<GameObject*> objects;  // distinct objects hit, in the order of their first hit
  };
  std::vector<ParticleHits> particleHits_;
  size_t particleHitCount_ = 0;  // records in use this step
  struct ParticleCandidate {
    btCollisionObject* object;
    btVector3 min, max;
  };
  std::vector<ParticleCandidate> particleCandidates_;
};

}  // namespace engine::physics::detail
