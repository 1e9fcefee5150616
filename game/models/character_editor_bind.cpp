/*
 * Links the rider's bones to the effector bodies by hinge and clears what stands in the way.
 * GetHandsAndFoots fills the shared references by object name, and SetCharacterCtr, the Bind
 * methods and SetHead read them, so it has to run first. The Bind methods go through rebind, and
 * the two foot ones then strip the foot bone through cleanFoot. Where a bone or effector is
 * missing, rebind logs an error and the Bind method stops before changing anything.
 */
#include "game/models/character_editor_bind.h"

#include <string>

#include "game/models/character_ctr.h"

using engine::physics::HingeJoint;
using engine::physics::Rigidbody;

void CharacterEditorBind::GetHandsAndFoots() {
  // Only the list is emptied. A named reference keeps its earlier value when this run finds no
  // body of that name.
  boneA.clear();
  for (Rigidbody* body : gameObject()->componentsInChildren<Rigidbody>()) {
    boneA.push_back(body);
    const std::string& name = body->gameObject()->name();
    // If two bodies carry the same name, the later one in the list wins.
    if (name == "LHandPos")
      LhandPos = body;
    else if (name == "RHandPos")
      RhandPos = body;
    else if (name == "LFootPos")
      LFootPos = body;
    else if (name == "RFootPos")
      RFootPos = body;
    else if (name == "AssPos")
      AssPos = body;
    else if (name == "rider:LeftHand")
      LhandBone = body;
    else if (name == "rider:RightHand")
      RhandBone = body;
    else if (name == "rider:LeftLeg")
      LFootBone = body;
    else if (name == "rider:RightLeg")
      RFootBone = body;
    else if (name == "rider:Hips")
      AssBone = body;
    else if (name == "rider:Head")
      HeadBone = body;
    else if (name == "rider:LeftFoot")
      LtoDelfoot = body->transform();
    else if (name == "rider:RightFoot")
      RtoDelfoot = body->transform();
  }
}

void CharacterEditorBind::SetCharacterCtr() {
  CharacterCtr* rider = component<CharacterCtr>();
  if (!rider) {
    engine::log::error("CharacterEditorBind: no CharacterCtr on " + gameObject()->name());
    return;
  }
  // An effector that was not found is handed on as null, replacing what the rider held before.
  auto tf = [](const engine::Ref<Rigidbody>& b) { return b ? b->transform() : nullptr; };
  rider->lhandPos = tf(LhandPos);
  rider->rhandPos = tf(RhandPos);
  rider->lfootPos = tf(LFootPos);
  rider->rfootPos = tf(RFootPos);
  rider->assPos = tf(AssPos);
}

HingeJoint* CharacterEditorBind::rebind(Rigidbody* bone, Rigidbody* effector, engine::Vec3 anchor, int& removed) {
  removed = 0;
  if (!bone || !effector) {
    engine::log::error("CharacterEditorBind: a bone or effector is missing; run GetHandsAndFoots first");
    return nullptr;
  }
  // The old hinges go before the new one is added, so a repeated bind still leaves a single hinge
  // on the bone and reports one removed.
  for (HingeJoint* hinge : bone->gameObject()->components<HingeJoint>()) {
    engine::destroyImmediate(hinge);
    ++removed;
  }
  auto* joint = bone->gameObject()->add<HingeJoint>();
  joint->setConnectedBody(effector);
  joint->setAnchor(anchor);
  // Switched off so that the zero set next stands: the bone's anchor point is tied to the
  // effector's own origin.
  joint->setAutoConfigureConnectedAnchor(false);
  joint->setConnectedAnchor({0, 0, 0});
  return joint;
}

namespace {
// Reads the limits, changes min and max and writes them back, so the struct's other fields keep
// their values.
void limit(HingeJoint* joint, float min, float max) {
  engine::physics::JointLimits l = joint->limits();
  l.min = min;
  l.max = max;
  joint->setLimits(l);
  joint->setUseLimits(true);
}
}  // namespace

void CharacterEditorBind::BindLH() {
  int n = 0;
  HingeJoint* joint = rebind(LhandBone.get(), LhandPos.get(), {0, 0.1f, 0}, n);
  if (!joint) return;
  // The log text gives the number of hinges removed and reminds the user to align the circle
  // centre by hand.
  engine::log::info("删除了" + std::to_string(n) + "个关节，记得手动对圆心");
  limit(joint, -45, 45);
}

void CharacterEditorBind::BindRH() {
  int n = 0;
  HingeJoint* joint = rebind(RhandBone.get(), RhandPos.get(), {0, 0.1f, 0}, n);
  if (!joint) return;
  engine::log::info("删除了" + std::to_string(n) + "个关节");
  limit(joint, -45, 45);
}

void CharacterEditorBind::BindLF() {
  int n = 0;
  // This hinge gets no angle limits, unlike those of the hands and hips. A failed rebind returns
  // here, which leaves the foot's physics parts in place.
  if (!rebind(LFootBone.get(), LFootPos.get(), {0, 0.5f, 0}, n)) return;
  engine::log::info("删除了" + std::to_string(n) + "个关节");
  cleanFoot(LtoDelfoot.get());
}

void CharacterEditorBind::BindRF() {
  int n = 0;
  if (!rebind(RFootBone.get(), RFootPos.get(), {0, 0.5f, 0}, n)) return;
  engine::log::info("删除了" + std::to_string(n) + "个关节");
  cleanFoot(RtoDelfoot.get());
}

void CharacterEditorBind::BindAss() {
  int n = 0;
  HingeJoint* joint = rebind(AssBone.get(), AssPos.get(), {0, -0.13f, -0.06f}, n);
  if (!joint) return;
  engine::log::info("删除了" + std::to_string(n) + "个关节");
  // The spring is read, changed and written back so that its other settings survive; it acts
  // inside the narrow range of -6 to 6 set below.
  engine::physics::JointSpring spring = joint->spring();
  spring.spring = 100;
  joint->setSpring(spring);
  joint->setUseSpring(true);
  limit(joint, -6, 6);
}

void CharacterEditorBind::cleanFoot(engine::Transform* foot) {
  if (!foot) {
    engine::log::error("CharacterEditorBind: the foot bone is missing");
    return;
  }
  engine::GameObject* o = foot->gameObject();
  // The joint goes before the body: a joint cannot outlive the body it is on.
  if (auto* box = o->component<engine::physics::BoxCollider>()) engine::destroyImmediate(box);
  if (auto* joint = o->component<engine::physics::ConfigurableJoint>()) engine::destroyImmediate(joint);
  if (auto* body = o->component<Rigidbody>()) {
    engine::destroyImmediate(body);
    engine::log::info("删除成功");
  } else {
    // Reached on a repeated run, when the body has already been deleted; that is not treated as an
    // error.
    engine::log::info("已经删除了");
  }
  // Reminds the user that leg lengths differ between characters, so the fixed 0.5 anchor may need
  // adjusting.
  engine::log::info("记得调整 anchor 角色腿长不同");
}

void CharacterEditorBind::SetHead() {
  Rigidbody* head = HeadBone.get();
  auto* joint = head ? head->gameObject()->component<engine::physics::ConfigurableJoint>() : nullptr;
  if (!joint) {
    engine::log::error("CharacterEditorBind: no head bone with a configurable joint");
    return;
  }
  // Works on a copy of the limit, so the axis keeps its other soft-limit settings.
  auto set = [](engine::physics::SoftJointLimit l, float value) {
    l.limit = value;
    return l;
  };
  joint->setLowAngularXLimit(set(joint->lowAngularXLimit(), -10));
  joint->setHighAngularXLimit(set(joint->highAngularXLimit(), 10));
  joint->setAngularYLimit(set(joint->angularYLimit(), 15));
  joint->setAngularZLimit(set(joint->angularZLimit(), 15));
}
