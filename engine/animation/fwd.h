#pragma once
// The animation module's classes declared, for headers that name them without using them.
// Include the defining header to use one.

namespace engine {

class Animator;  // animator.h
struct AnimatorStateInfo;
class AnimationSystem;
class AnimationClip;  // clip.h
class AnimationClipBuilder;
struct BoneCurves;
class AnimatorController;  // controller.h
class AnimatorLayer;
class AnimatorState;
struct AnimatorTransition;
struct AnimatorCondition;
struct AnimatorParameter;
class StateBehaviour;

}  // namespace engine
