#pragma once
// Animator helpers: set a trigger or an integer parameter and be called back once the state it
// leads to has played to a given point (AnimatorExtend, with its per-object watcher
// AnimatorOverCallback), and read state names and clip lengths (AnimatorExtensions).
//
//   Pelmar::AnimatorExtend::SetTrigger(animator, "Jump", [] { land(); });        // after one pass
//   Pelmar::AnimatorExtend::SetInteger(animator, "Pose", 2, [] { ... }, 0.5f);   // half way
//
// The watcher snapshots the layer's state, pauses (0.1 s the first time, 0.03 s after), and
// compares the snapshot taken before the pause: the callback comes one pause after the state
// reached the point. While the first check still sees a state at or past its end (the state
// that played before the change took effect), it waits again without deciding. One watcher per
// object: a call while one runs only logs "already have callback". The watcher removes itself
// before it calls back, so the callback may start the next one. Main thread only.
//
// Costs: one routine per watched object, resumed every 0.03 s; no allocation per check.
#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_name.h"

namespace Pelmar {

/// Watches an animator layer and calls back once its state has played to `triggerTime`.
class AnimatorOverCallback : public engine::Component {
 public:
  /// Starts watching (used by AnimatorExtend): `layer` of `id`, calling `call` at `normalized`.
  void Set(engine::Animator* id, std::function<void()> call, float normalized, int layer);

 private:
  engine::Routine AnimatorOver();

  engine::Ref<engine::Animator> ani;
  std::function<void()> callback;
  int lay = 0;
  float firstEnterTime = 0.1f;
  float everyFrame = 0.03f;
  bool firstEnter = true;
  float triggerTime = 1;
};

/// Parameter changes that call back when the resulting state has played to `normalizedTime`.
namespace AnimatorExtend {
void SetTrigger(engine::Animator* animator, std::string_view name, std::function<void()> callback,
                float normalizedTime = 1, int layer = 0);
/// The trigger given by its name hash.
void SetTrigger(engine::Animator* animator, uint32_t index, std::function<void()> callback, float normalizedTime = 1,
                int layer = 0);
void SetInteger(engine::Animator* animator, std::string_view name, int value, std::function<void()> callback,
                float normalizedTime = 1, int layer = 0);
}  // namespace AnimatorExtend

}  // namespace Pelmar

/// State names and clip lengths of an animator.
class AnimatorExtensions {
 public:
  /// The name of the state playing on `layer` ("" when none).
  static std::string GetCurrentStateName(const engine::Animator* animator, int layer);
  /// The name of the state `layer` is moving to ("" outside a cross-fade).
  static std::string GetNextStateName(const engine::Animator* animator, int layer);
  /// The state name behind a name hash ("" when unknown).
  static std::string ResolveHash(const engine::Animator* animator, int hash);
  /// Seconds of the first clip of the animator's controller named `aniName`; 0 when none is.
  static float GetLength(const engine::Animator* animator, std::string_view aniName);

  /// Binds the owner type's lookup `methodName` taking a TArg and giving a TResult, from the
  /// lookups the engine offers (the animator's three name lookups). Throws std::invalid_argument
  /// "Can't find method <owner>.<name>(<arg>)" for an unknown one, and "Expected
  /// <owner>.<name>(<arg>) to have return type of string but was <type>" for another result.
  template <class TOwner, class TArg, class TResult>
  static std::function<TResult(const TOwner&, TArg)> BuildFastOpenMemberDelegate(std::string_view methodName) {
    const std::string signature = std::string(engine::qualifiedTypeName<TOwner>()) + "." + std::string(methodName) +
                                  "(" + std::string(engine::qualifiedTypeName<TArg>()) + ")";
    for (const Lookup& l : lookups()) {
      if (l.owner != std::type_index(typeid(TOwner)) || l.name != methodName ||
          l.argument != std::type_index(typeid(TArg)))
        continue;
      if (l.result != std::type_index(typeid(TResult)))
        throw std::invalid_argument("Expected " + signature + " to have return type of string but was " + l.resultName);
      return std::any_cast<std::function<TResult(const TOwner&, TArg)>>(l.function);
    }
    throw std::invalid_argument("Can't find method " + signature);
  }

 private:
  struct Lookup {
    std::type_index owner, argument, result;
    std::string name, resultName;
    std::any function;  // std::function<result(const owner&, argument)>
  };
  static const std::vector<Lookup>& lookups();

  static std::function<std::string(const engine::Animator&, int)> _getCurrentStateName;
  static std::function<std::string(const engine::Animator&, int)> _getNextStateName;
  static std::function<std::string(const engine::Animator&, int)> _resolveHash;
};
