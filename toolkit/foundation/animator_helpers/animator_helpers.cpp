/*
 * Ties animator parameter changes to a one-shot watcher, and looks up state names through a table
 * of type-erased functions. The AnimatorExtend calls set the parameter first, then attach a
 * watcher whose routine polls the layer, destroys the component and runs the callback. Each name
 * lookup is bound on first use and kept in a static for later calls.
 */
#include "toolkit/foundation/animator_helpers/animator_helpers.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "toolkit/foundation/common/common.h"

namespace Pelmar {

// Fills the fields before starting the routine that reads them. firstEnter is not reset here, so
// each watcher is meant to be set up once, as Callback does with a new component.
void AnimatorOverCallback::Set(engine::Animator* id, std::function<void()> call, float normalized, int layer) {
  ani = id;
  callback = std::move(call);
  lay = layer;
  triggerTime = normalized;
  startRoutine("AnimatorOver", AnimatorOver());
}

engine::Routine AnimatorOverCallback::AnimatorOver() {
  // Each pass of the loop is one run of the routine; "start afresh" is the next pass.
  for (;;) {
    // A lost animator yields a default snapshot, which is never judged because the check after the
    // pause ends the routine.
    const engine::AnimatorStateInfo snapshot = ani ? ani->currentStateInfo(lay) : engine::AnimatorStateInfo{};
    co_await *CommonPelmar::GetWait(firstEnter ? firstEnterTime : everyFrame);
    if (!ani) {  // the animator is gone: nothing can reach the point any more
      engine::destroy(this);
      co_return;
    }
    // With a trigger point of 0.5, a first snapshot of 1.3 is skipped and the long pause repeats;
    // 0.2 then clears the flag, and a later 0.55 fires.
    if (firstEnter && snapshot.normalizedTime >= 1) continue;  // still the state before the change
    firstEnter = false;
    if (snapshot.normalizedTime >= triggerTime) {
      // Taken out of the member first, so the call does not depend on the component about to be
      // destroyed.
      std::function<void()> call = std::move(callback);
      engine::destroy(this);  // first, so the callback may set up the next watcher
      if (call) call();
      co_return;
    }
  }
}

namespace AnimatorExtend {
namespace {
// The animator must not be null, since its object is read at once.
void Callback(engine::Animator* animator, std::function<void()> callback, float normalizedTime, int layer) {
  engine::GameObject* object = animator->gameObject();
  if (!object->component<AnimatorOverCallback>()) {
    object->add<AnimatorOverCallback>()->Set(animator, std::move(callback), normalizedTime, layer);
  } else {
    // The new callback is dropped here, although the caller has already changed the parameter.
    engine::log::info("already have callback");
  }
}
}  // namespace

void SetTrigger(engine::Animator* animator, std::string_view name, std::function<void()> callback, float normalizedTime,
                int layer) {
  animator->setTrigger(name);
  Callback(animator, std::move(callback), normalizedTime, layer);
}

void SetTrigger(engine::Animator* animator, uint32_t index, std::function<void()> callback, float normalizedTime,
                int layer) {
  animator->setTrigger(index);
  Callback(animator, std::move(callback), normalizedTime, layer);
}

void SetInteger(engine::Animator* animator, std::string_view name, int value, std::function<void()> callback,
                float normalizedTime, int layer) {
  animator->setInteger(name, value);
  Callback(animator, std::move(callback), normalizedTime, layer);
}
}  // namespace AnimatorExtend

}  // namespace Pelmar

// An empty function marks a lookup not yet bound.
std::function<std::string(const engine::Animator&, int)> AnimatorExtensions::_getCurrentStateName;
std::function<std::string(const engine::Animator&, int)> AnimatorExtensions::_getNextStateName;
std::function<std::string(const engine::Animator&, int)> AnimatorExtensions::_resolveHash;

const std::vector<AnimatorExtensions::Lookup>& AnimatorExtensions::lookups() {
  using Fn = std::function<std::string(const engine::Animator&, int)>;
  // Taking Fn by value turns each lambda into the exact std::function type that any_cast later
  // asks for; a bare lambda stored in the std::any would make that cast throw.
  auto entry = [](std::string name, Fn fn) {
    return Lookup{typeid(engine::Animator), typeid(int),   typeid(std::string),
                  std::move(name),          "std::string", std::any(std::move(fn))};
  };
  static const std::vector<Lookup> all = {
      entry("GetCurrentStateName", [](const engine::Animator& a, int layer) { return a.currentStateName(layer); }),
      entry("GetNextStateName", [](const engine::Animator& a, int layer) { return a.nextStateName(layer); }),
      entry("ResolveHash", [](const engine::Animator& a, int hash) { return a.resolveHash(uint32_t(hash)); }),
  };
  return all;
}

// Needs a non-null animator, unlike GetLength, which answers 0 for null.
std::string AnimatorExtensions::GetCurrentStateName(const engine::Animator* animator, int layer) {
  if (!_getCurrentStateName)
    _getCurrentStateName = BuildFastOpenMemberDelegate<engine::Animator, int, std::string>("GetCurrentStateName");
  return _getCurrentStateName(*animator, layer);
}

std::string AnimatorExtensions::GetNextStateName(const engine::Animator* animator, int layer) {
  if (!_getNextStateName)
    _getNextStateName = BuildFastOpenMemberDelegate<engine::Animator, int, std::string>("GetNextStateName");
  return _getNextStateName(*animator, layer);
}

// The table converts the int back to uint32_t, so a hash with its top bit set survives as a
// negative number: -1 becomes 4294967295.
std::string AnimatorExtensions::ResolveHash(const engine::Animator* animator, int hash) {
  if (!_resolveHash) _resolveHash = BuildFastOpenMemberDelegate<engine::Animator, int, std::string>("ResolveHash");
  return _resolveHash(*animator, hash);
}

// Null clips are skipped. A result of 0 can mean no animator, no match or a clip of zero length.
float AnimatorExtensions::GetLength(const engine::Animator* animator, std::string_view aniName) {
  if (!animator) return 0;
  for (const auto& clip : animator->clips())
    if (clip && clip->name() == aniName) return clip->length();
  return 0;
}
