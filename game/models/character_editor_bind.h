#pragma once
// Authoring tool for rider models: finds the rig's bones and the five effector bodies by name,
// joins hands, lower legs and hips to their effectors with hinge joints of fixed settings,
// tightens the head joint, removes the feet's own physics parts and hands the effectors to the
// rider's CharacterCtr. The rider builder runs it once per model; the game never calls it.
//
// Searched names: "LHandPos", "RHandPos", "LFootPos", "RFootPos", "AssPos" (effectors) and the
// rig's bone names with the "rider:" prefix (Hips, Head, LeftHand, RightHand, LeftLeg,
// RightLeg, LeftFoot, RightFoot).
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

class CharacterEditorBind : public engine::Component {
 public:
  engine::Ref<engine::Transform> LtoDelfoot, RtoDelfoot;
  engine::Ref<engine::physics::Rigidbody> HeadBone, LhandBone, RhandBone, LFootBone, RFootBone, AssBone;
  engine::Ref<engine::physics::Rigidbody> LhandPos, RhandPos, LFootPos, RFootPos, AssPos;
  std::vector<engine::Ref<engine::physics::Rigidbody>> boneA;

  /// Collects every rigid body of the model and its active descendants and stores the named ones.
  void GetHandsAndFoots();
  /// Copies the five effectors into the CharacterCtr on this object.
  void SetCharacterCtr();
  void BindLH();
  void BindRH();
  void BindLF();
  void BindRF();
  void BindAss();
  /// Limits of the head's configurable joint: x -10..10, y 15, z 15 degrees. Logs an error and
  /// does nothing when the head bone or its joint is missing.
  void SetHead();

 private:
  /// Replaces every hinge on `bone` with one to `effector` at `anchor`; returns it (or nullptr
  /// when either body is missing) and the number of hinges removed.
  engine::physics::HingeJoint* rebind(engine::physics::Rigidbody* bone, engine::physics::Rigidbody* effector,
                                      engine::Vec3 anchor, int& removed);
  void cleanFoot(engine::Transform* foot);
};
