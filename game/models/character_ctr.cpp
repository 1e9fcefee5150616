/*
 * Seats a rider on a bike and keeps the body posed there. SetToBike measures the skeleton, then
 * pairs the hand, foot and seat effectors with the bike's points; onUpdate glides them over and
 * parents them. While `riding_` holds, onLateUpdate places the hips from the seat effector and
 * solves each limb toward its own effector. PlayPose ends riding, restores the measured bone pose
 * and hands the body to the animator.
 */
#include "game/models/character_ctr.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animator.h"
#include "engine/math/elementary.h"
#include "engine/physics/physics.h"
#include "game/models/bike_ctr.h"

// Squaring keeps sweat low until the rider is really tired: a ratio of 0.8 gives 4% of the
// maximum, 0.5 gives 25% and 0 gives all of it.
float CharacterCtr::SweatRateFor(float staminaRatio) {
  const float tired = 1 - staminaRatio;
  return std::min(tired * tired, 1.0f) * kMaxSweatRate;
}

void CharacterCtr::SetToBike(BikeCtr* _bike) {
  if (!_bike) return;
  // The rider is sized like its bike, so every bike of the catalogue fits the same legs.
  if (engine::Transform* parent = transform()->parent()) {
    // Dividing by the parent's world scale makes the rider's world scale equal the bike's: a bike
    // at 1.5 under a parent at 0.5 needs a local scale of 3. A zero axis would divide by zero, so
    // the scale is then left alone.
    const engine::Vec3 p = parent->lossyScale();
    if (p.x != 0 && p.y != 0 && p.z != 0) transform()->setLocalScale(_bike->transform()->lossyScale() / p);
  }
  // When the skeleton does not fit, this is false and no limbs are solved, but the effectors below
  // are still glued.
  riding_ = captureRig(_bike);
  Bind(glue_[0], lhandPos.get(), _bike->lhandPos.get());
  Bind(glue_[1], rhandPos.get(), _bike->rhandPos.get());
  Bind(glue_[2], lfootPos.get(), _bike->lfootPos.get());
  Bind(glue_[3], rfootPos.get(), _bike->rfootPos.get());
  Bind(glue_[4], assPos.get(), _bike->assPosInner.get());
  // Zero starts the glue; stepGlue sets -1 when it has finished.
  glueTime_ = 0;
}

// Clearing the entry first drops the progress of an earlier bike. A pair with a missing end stays
// in the array, and stepGlue and boundToBike pass over it.
void CharacterCtr::Bind(Glue& glue, engine::Transform* effector, engine::Transform* point) {
  glue = Glue{};
  glue.effector = effector;
  glue.point = point;
  if (!effector || !point) return;
  // The effector follows the bike from now on; physics no longer moves it.
  if (auto* body = effector->gameObject()->component<engine::physics::Rigidbody>()) body->setIsKinematic(true);
  // A world-space snapshot: stepGlue heads for this pose, not for the live point, so the bike
  // should stand still until the glue is done.
  glue.endPosition = point->position();
  glue.endRotation = point->rotation();
}

// Pairs with a missing end do not count, and a rider with no complete pair is not bound.
bool CharacterCtr::boundToBike() const {
  bool any = false;
  for (const Glue& g : glue_) {
    if (!g.effector || !g.point) continue;
    if (!g.parented) return false;
    any = true;
  }
  return any;
}

void CharacterCtr::stepGlue(float dt) {
  constexpr float kDelay = 0.1f, kMove = 0.1f, kTurn = 0.9f;
  glueTime_ += dt;
  const float t = glueTime_ - kDelay;
  if (t < 0) return;
  bool busy = false;
  for (Glue& g : glue_) {
    engine::Transform* e = g.effector.get();
    if (!e || !g.point) continue;
    // The start pose is taken on the first step after the delay, so movement during the wait does
    // not cause a jump.
    if (!g.started) {
      g.started = true;
      g.startPosition = e->position();
      g.startRotation = e->rotation();
    }
    const float turn = std::min(t / kTurn, 1.0f);
    // Quadratic ease-out: halfway through the time, 0.75 of the turn is done.
    const float eased = turn * (2 - turn);
    const engine::Quat rotation = engine::slerp(g.startRotation, g.endRotation, eased);
    if (!g.parented) {
      const float move = std::min(t / kMove, 1.0f);
      e->setPositionAndRotation(g.startPosition + (g.endPosition - g.startPosition) * move, rotation);
      if (move >= 1) {
        e->setParent(g.point.get(), true);
        g.parented = true;
      }
    } else if (turn < 1) {
      // The parent carries the position from here on; only the rotation is still written.
      e->setRotation(rotation);
    }
    if (turn < 1) busy = true;
  }
  if (!busy) glueTime_ = -1;
}

void CharacterCtr::onUpdate() {
  // Runs before the `ridden` check, so riders without a racer are glued too.
  if (glueTime_ >= 0) stepGlue(engine::Time::deltaTime());
  // Templates carry no racer; they do not sweat.
  if (!ridden) return;
  sweatRate_ = SweatRateFor(staminaRatio);
  if (engine::ParticleSystem* sweat = sweatVFX.get()) sweat->rateMultiplier = sweatRate_;
}

void CharacterCtr::PlayPose(const std::string& state) {
  pose_ = state;
  // The bones go back to rest before the animator starts, so a bone its clip does not move is not
  // left in the riding pose.
  if (riding_) {
    riding_ = false;
    restPose();
  }
  if (auto* animator = gameObject()->componentInChildren<engine::Animator>(true)) {
    animator->setEnabled(true);
    animator->play(state);
  }
}

// ---- riding --------------------------------------------------------------------------------

namespace {
using engine::Quat;
using engine::Transform;
using engine::Vec3;

// The rig's limbs by bone name: upper, lower, end (the end bone's origin is held on the target).
constexpr const char* kLimbBones[4][3] = {
    {"rider:LeftUpLeg", "rider:LeftLeg", "rider:LeftFoot"},
    {"rider:RightUpLeg", "rider:RightLeg", "rider:RightFoot"},
    {"rider:LeftArm", "rider:LeftForeArm", "rider:LeftHand"},
    {"rider:RightArm", "rider:RightForeArm", "rider:RightHand"},
};

// Walks the whole tree below `t` but records only bones whose name starts with the prefix;
// children of other objects are still visited.
void collectRest(Transform* t, std::vector<std::pair<engine::Ref<Transform>, std::pair<Vec3, Quat>>>& out) {
  for (Transform* child : t->children()) {
    if (child->gameObject()->name().rfind("rider:", 0) == 0)
      out.push_back({child, {child->localPosition(), child->localRotation()}});
    collectRest(child, out);
  }
}
}  // namespace

bool CharacterCtr::captureRig(BikeCtr* bike) {
  rig_ = Rig{};
  rest_.clear();
  Transform* t = transform();
  Transform* seat = assPos.get();
  Transform* hips = t->findDeep("rider:Hips");
  Transform* spine = t->findDeep("rider:Spine");
  // ride derives the spine's world pose directly from the hips, so the spine must be their
  // immediate child.
  if (!seat || !hips || !spine || spine->parent() != hips || !bike->bikeBody) return false;
  collectRest(t, rest_);
  // Taken while the effectors are where the model put them, before the glue moves them.
  rig_.hips = hips;
  rig_.spine = spine;
  rig_.body = bike->bikeBody;
  // Offsets relative to the seat effector; ride multiplies them back onto its current pose, so the
  // hips follow it rigidly.
  rig_.hipsFromSeat = glm::inverse(seat->rotation()) * hips->rotation();
  rig_.hipsInSeat = seat->inverseTransformPoint(hips->position());
  rig_.spineRest = spine->localRotation();
  rig_.spineAt = spine->localPosition();
  // Same order as the rows of `kLimbBones`: feet, then hands, left before right. The tests `i < 2`
  // for a leg and `i % 2` for the side depend on it.
  const engine::Ref<Transform> targets[4] = {lfootPos, rfootPos, lhandPos, rhandPos};
  const Quat bodyInv = glm::inverse(bike->bikeBody->rotation());
  for (size_t i = 0; i < 4; ++i) {
    Limb& l = rig_.limbs[i];
    l.upper = t->findDeep(kLimbBones[i][0]);
    l.lower = t->findDeep(kLimbBones[i][1]);
    l.end = t->findDeep(kLimbBones[i][2]);
    l.target = targets[i];
    l.leg = i < 2;
    // Legs hang from the hips, arms from the spine; each bone is the previous one's child.
    if (!l.upper || !l.lower || !l.end || !l.target || l.upper->parent() != (l.leg ? hips : spine) ||
        l.lower->parent() != l.upper.get() || l.end->parent() != l.lower.get())
      return false;
    l.upperRest = l.upper->localRotation();
    l.lowerRest = l.lower->localRotation();
    l.upperAt = l.upper->localPosition();
    l.lowerAt = l.lower->localPosition();
    l.endAt = l.end->localPosition();
    l.side = i % 2 == 0 ? -1.0f : 1.0f;
    if (l.leg) {
      rig_.feet[i] = l.end;
      rig_.feetFromBody[i] = bodyInv * l.end->rotation();
    }
  }
  return true;
}

void CharacterCtr::restPose() {
  for (auto& [bone, pose] : rest_)
    if (Transform* b = bone.get()) {
      b->setLocalPosition(pose.first);
      b->setLocalRotation(pose.second);
    }
}

// Two-bone solver working in world space from the rest pose, so nothing accumulates between
// frames. It writes the upper and lower local rotations and returns the lower bone's world
// rotation, which ride needs to orient the foot. With a zero-length bone, or a target on the
// limb's root, the rest rotations are written unchanged.
Quat CharacterCtr::solveLimb(const Limb& limb, Vec3 parentAt, Quat parentRotation, float scale, Vec3 target,
                             Vec3 pole) {
  const Quat upperRest = parentRotation * limb.upperRest;
  const Quat lowerRest = upperRest * limb.lowerRest;
  const Vec3 a = parentAt + parentRotation * (limb.upperAt * scale);
  const Vec3 toLower = upperRest * (limb.lowerAt * scale), toEnd = lowerRest * (limb.endAt * scale);
  const float la = glm::length(toLower), lb = glm::length(toEnd);
  const Vec3 at = target - a;
  const float dist = glm::length(at);
  Quat upper = upperRest, lower = lowerRest;
  if (la > 1e-6f && lb > 1e-6f && dist > 1e-6f) {
    // 1. Bend the middle joint until the limb spans the distance to the target.
    const float d = std::clamp(dist, std::fabs(la - lb) + 1e-4f, la + lb - 1e-4f);
    const Vec3 back = -toLower / la, ahead = toEnd / lb;
    const float now = engine::math::acos(std::clamp(glm::dot(back, ahead), -1.0f, 1.0f));
    // Law of cosines for the angle at the middle joint: bones of 0.4 and 0.4 spanning 0.4 need 60
    // degrees. `d` stays just inside the reachable range, so a target too far away is pointed at
    // with an almost straight limb.
    const float want = engine::math::acos(std::clamp((la * la + lb * lb - d * d) / (2 * la * lb), -1.0f, 1.0f));
    Vec3 hinge = glm::cross(ahead, back);
    if (glm::dot(hinge, hinge) < 1e-10f) hinge = glm::cross(ahead, pole);  // straight: the twist below sides it
    Quat bend{1, 0, 0, 0};
    // A positive angle about this hinge turns the lower bone toward the upper one and closes the
    // joint, hence current minus wanted.
    if (glm::dot(hinge, hinge) >= 1e-10f) bend = engine::angleAxisRadians(now - want, glm::normalize(hinge));
    // 2. Swing the limb so its end points at the target.
    const Quat swing = engine::fromToRotation(toLower + bend * toEnd, at);
    upper = swing * upperRest;
    lower = swing * bend * lowerRest;
    // 3. Turn it about the line to the target so the middle joint lies on the pole's side.
    const Vec3 n = at / dist;
    // Only the part of the joint's offset perpendicular to the target line matters. Turning about
    // that line leaves the end in place.
    Vec3 side = swing * toLower;
    side -= n * glm::dot(side, n);
    const Vec3 toward = pole - n * glm::dot(pole, n);
    // If the joint or the pole lies on the line there is no side to choose, and the limb keeps its
    // swing.
    if (glm::dot(side, side) > 1e-10f && glm::dot(toward, toward) > 1e-10f) {
      const Quat turn = engine::angleAxisRadians(
          engine::math::atan2(glm::dot(glm::cross(side, toward), n), glm::dot(side, toward)), n);
      upper = turn * upper;
      lower = turn * lower;
    }
  }
  // Back to local space: the upper bone relative to its parent, the lower one relative to the new
  // upper rotation.
  limb.upper->setLocalRotation(glm::inverse(parentRotation) * upper);
  limb.lower->setLocalRotation(glm::inverse(upper) * lower);
  return lower;
}

void CharacterCtr::ride() {
  Transform *hips = rig_.hips.get(), *spine = rig_.spine.get(), *body = rig_.body.get(), *seat = assPos.get();
  if (!hips || !spine || !body || !seat) return;
  for (const Limb& l : rig_.limbs)
    if (!l.upper || !l.lower || !l.end || !l.target) return;
  // One factor serves all axes, so the rider must be scaled uniformly.
  const float scale = transform()->lossyScale().x;
  const Quat hipsRotation = seat->rotation() * rig_.hipsFromSeat;
  Vec3 hipsAt = seat->transformPoint(rig_.hipsInSeat);
  const Quat bodyRotation = body->rotation();
  const Vec3 up = bodyRotation * engine::vec3::up, ahead = bodyRotation * engine::vec3::right,
             across = bodyRotation * engine::vec3::forward;
  Vec3 targets[4];
  for (size_t i = 0; i < 4; ++i) targets[i] = rig_.limbs[i].target->position();
  // A pedal out of reach pulls the hips down along the frame's up axis, just far enough.
  float drop = 0;
  for (size_t i = 0; i < 2; ++i) {
    const Limb& l = rig_.limbs[i];
    const Vec3 h = hipsAt + hipsRotation * (l.upperAt * scale);
    // Slightly under the full leg length, so the knee keeps a small bend at the lowest pedal
    // position.
    const float reach = (glm::length(l.lowerAt) + glm::length(l.endAt)) * scale * 0.995f;
    const Vec3 w = targets[i] - h;
    const float w2 = glm::dot(w, w);
    if (w2 <= reach * reach) continue;
    const float along = glm::dot(up, w);
    // Solves |w + up * drop| = reach for the smaller root. A pedal 1.0 straight below with a reach
    // of 0.9 gives along = -1, disc = 0.81 and a drop of 0.1. A negative disc means no drop can
    // reach it, so the hip goes to the closest height. The larger need of the two legs wins.
    const float disc = along * along - w2 + reach * reach;
    drop = std::max(drop, disc >= 0 ? -along - std::sqrt(disc) : -along);
  }
  hipsAt -= up * drop;
  hips->setPositionAndRotation(hipsAt, hipsRotation);
  // Built from the rest rotation each frame, so the lean does not add up.
  const Quat spineLocal = rig_.spineRest * engine::angleAxis(kRidingLean, engine::vec3::forward);
  spine->setLocalRotation(spineLocal);
  const Quat spineRotation = hipsRotation * spineLocal;
  const Vec3 spineAt = hipsAt + hipsRotation * (rig_.spineAt * scale);
  for (size_t i = 0; i < 4; ++i) {
    const Limb& l = rig_.limbs[i];
    // Knees point ahead and a little up; elbows point down, slightly back and out to their own
    // side.
    const Vec3 pole = l.leg ? ahead + up * 0.3f : up * -1.0f - ahead * 0.3f + across * (0.6f * l.side);
    const Quat lower = l.leg ? solveLimb(l, hipsAt, hipsRotation, scale, targets[i], pole)
                             : solveLimb(l, spineAt, spineRotation, scale, targets[i], pole);
    // Feet stay level with the frame.
    if (l.leg) l.end->setLocalRotation(glm::inverse(lower) * bodyRotation * rig_.feetFromBody[i]);
  }
}

// Solved in the late step, after the updates that move the crank, seat and effectors, so the limbs
// meet this frame's positions.
void CharacterCtr::onLateUpdate() {
  if (riding_) ride();
}
