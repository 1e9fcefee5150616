/*
 * Hands out copies of template objects and takes them back for reuse, keyed by object name. Create
 * takes the oldest waiting copy of that name or instantiates one; Destroy switches a copy off and
 * queues it again. Copies in use can be tracked in a second list per name, so the _inUsing given
 * to Destroy should match the one given to Create. DictPoolCache fills the queues ahead of use.
 */
#include "toolkit/foundation/pool/pool.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/serialize/serialize.h"

namespace Pelmar {

CRANKSET_STORED_COMPONENT(DictPoolCache);

using engine::GameObject;
using engine::Ref;
using engine::Transform;

// The queue must not be empty, which Create checks first. Taking out only advances head_, so no
// items are shifted.
Ref<GameObject> DictPool::ObjectQueue::pop() {
  Ref<GameObject> oldest = items_[head_++];
  if (head_ == items_.size()) {  // drained: start again at the front, keeping the storage
    items_.clear();
    head_ = 0;
  }
  return oldest;
}

void DictPool::ObjectQueue::push(Ref<GameObject> object) {
  // With capacity 4, four items and head_ at 2, the erase leaves two waiting items and the push
  // fits without reallocating.
  if (head_ > 0 && items_.size() == items_.capacity()) {
    // Reuse the taken-out front before growing.
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  items_.push_back(object);
}

bool DictPool::ObjectQueue::contains(const GameObject* object) const {
  for (size_t i = head_; i < items_.size(); ++i)
    if (items_[i].get() == object) return true;
  return false;
}

DictPool* DictPool::Instance() {
  // The pointer is set in onWake, not here; while it is empty, the search below keeps a second
  // pool from being created beside an existing one.
  if (DictPool* pool = instance.get()) return pool;
  if (DictPool* found = engine::findFirstOf<DictPool>()) return found;
  return GameObject::create("DictPool")->add<DictPool>();
}

void DictPool::onWake() {
  instance = this;
  inUsing.clear();
  recycle.clear();
  pools.clear();
}

std::vector<Ref<GameObject>>& DictPool::GetInUsing(std::string_view _tag) {
  auto it = inUsing.find(_tag);
  if (it == inUsing.end()) it = inUsing.emplace(std::string(_tag), std::vector<Ref<GameObject>>{}).first;
  return it->second;
}

DictPool::ObjectQueue& DictPool::GetRecycle(std::string_view _tag) {
  auto it = recycle.find(_tag);
  if (it == recycle.end()) it = recycle.emplace(std::string(_tag), ObjectQueue{}).first;
  return it->second;
}

// Matches by object, where GetPoolByName matches by name. Without a match the caller gets a new
// record that is not added to pools.
DictPool::Pool DictPool::GetPool(const GameObject* target) const {
  for (const Pool& p : pools)
    if (p.sourceObject.get() == target) return p;
  return Pool{target ? target->name() : std::string(), const_cast<GameObject*>(target)};
}

DictPool::Pool DictPool::GetPoolByName(const GameObject* _target) const {
  for (const Pool& p : pools)
    if (_target && p.tag == _target->name()) return p;
  return Pool{_target ? _target->name() : std::string(), const_cast<GameObject*>(_target)};
}

std::vector<Ref<GameObject>>& DictPool::InUsing(const GameObject* _target) {
  if (!_target) throw std::invalid_argument("DictPool.InUsing: the template is empty");
  return GetInUsing(_target->name());
}

GameObject* DictPool::Create(GameObject* _target, Transform* parent, bool _inUsing, bool active) {
  if (!_target) throw std::invalid_argument("DictPool.Create: the template is empty");
  const std::string& tag = _target->name();
  ObjectQueue& queue = GetRecycle(tag);

  GameObject* object = nullptr;
  if (!queue.empty()) {
    object = queue.pop().get();
    // A copy destroyed elsewhere reads as empty; one waiting for its deferred destroy would
    // vanish at the end of this frame. Either way it is dropped and a new copy made.
    if (object && object->isDestroyRequested()) object = nullptr;
    if (object && parent) object->transform()->setParent(parent, true);
  }
  if (!object) object = engine::instantiate(_target, parent);

  // Destroy picks its queue by the object's name, so a copy under another name would be queued
  // where this template does not look.
  if (object->name() != tag) object->setName(tag);
  if (_inUsing) GetInUsing(tag).push_back(object);
  // The listener runs before the active flag is set, so it can prepare a reused copy before that
  // is switched on.
  if (auto* listener = object->component<IEasyPool>()) listener->OnObjectUsing();
  object->setActive(active);
  return object;
}

void DictPool::Destroy(GameObject* _target, bool move, bool _inUsing) {
  if (!_target) {
    engine::log::warning("DictPool.Destroy: the object is empty or already destroyed; nothing to return");
    return;
  }
  const std::string& tag = _target->name();
  ObjectQueue& queue = GetRecycle(tag);
  _target->setActive(false);
  if (_inUsing) {
    auto& list = GetInUsing(tag);
    auto it = std::find(list.begin(), list.end(), _target);
    if (it == list.end())
      throw std::out_of_range("DictPool.Destroy: " + tag + " is not in the in-use list of its name");
    list.erase(it);
  }
  if (move) _target->transform()->setParent(transform(), true);
  // Without _inUsing, a repeated return ends here, so one copy is not queued twice and handed to
  // two users. With it, the in-use lookup above already throws.
  if (queue.contains(_target)) return;
  if (auto* listener = _target->component<IEasyPool>()) listener->OnObjectRecycle();
  queue.push(_target);
}

void DictPool::Destroy(std::span<GameObject* const> list, bool move, bool _inUsing) {
  for (GameObject* o : list) Destroy(o, move, _inUsing);
}

void DictPool::Destroy(std::span<const Ref<GameObject>> list, bool move, bool _inUsing) {
  for (const Ref<GameObject>& o : list) Destroy(o.get(), move, _inUsing);
}

void DictPool::Destroy(std::span<Transform* const> list, bool move, bool _inUsing) {
  // An empty transform is passed on as null, which logs a warning and lets the loop continue.
  for (Transform* t : list) Destroy(t ? t->gameObject() : nullptr, move, _inUsing);
}

void DictPoolCache::onStart() {
  if (allModel.empty()) return;
  DictPool* pool = DictPool::instance.get();
  if (!pool) {
    engine::log::error("DictPoolCache: there is no DictPool to fill");
    return;
  }
  std::vector<GameObject*> made;
  for (size_t i = 0; i < allModel.size(); ++i) {
    GameObject* templateObject = allModel[i].Obj.get();
    if (!templateObject) {
      engine::log::error("DictPoolCache: item {0} has no template; skipped", i);
      continue;
    }
    for (int n = 0; n < allModel[i].cacheCount; ++n) made.push_back(pool->Create(templateObject, transform()));
  }
  // Copies go back only after all are made. Returned one by one, the first would be handed out
  // again by the next Create, and a cacheCount of 3 would leave one copy instead of three.
  for (GameObject* o : made) pool->Destroy(o);
}

}  // namespace Pelmar
