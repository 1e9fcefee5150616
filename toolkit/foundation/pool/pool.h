#pragma once
// A pool of reusable scene objects: `Pelmar::DictPool` hands out a returned copy of a template
// when it has one and makes a new copy otherwise; returned copies are switched off and queued
// per template name, first returned first reused. Components implementing `Pelmar::IEasyPool`
// hear when their object is taken and returned. `Pelmar::DictPoolCache` fills the pool in
// advance on its first frame.
//
// Every copy handed out is named after its template (no "(Clone)"), and a returned object is
// filed under its current name. The queues hold checked references: a queued copy destroyed
// elsewhere (or waiting for its deferred destroy) is never handed out; the take that meets it
// drops it and makes a new copy instead.
//
// Costs: taking a queued copy or returning one is a hash lookup of the name, the activation or
// deactivation of the object, and (on return) a scan of that name's queue for the object;
// nothing is allocated once the queue has held as many objects. Making a new copy costs an
// instantiate of the template.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/serialize/stored.h"

namespace Pelmar {

/// For a component on pooled objects: told when its object is handed out and when returned.
class IEasyPool {
 public:
  virtual ~IEasyPool() = default;
  virtual void OnObjectUsing() = 0;
  virtual void OnObjectRecycle() = 0;
};

class DictPool : public engine::Component {
 public:
  /// A template known by its tag (the template's name).
  struct Pool {
    std::string tag;
    engine::Ref<engine::GameObject> sourceObject;
  };

  /// The returned objects of one tag, oldest first.
  class ObjectQueue {
   public:
    size_t size() const { return items_.size() - head_; }
    bool empty() const { return size() == 0; }
    /// The oldest object (it may have been destroyed meanwhile).
    const engine::Ref<engine::GameObject>& front() const { return items_[head_]; }
    engine::Ref<engine::GameObject> pop();
    void push(engine::Ref<engine::GameObject> object);
    bool contains(const engine::GameObject* object) const;
    auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return items_.end(); }

   private:
    std::vector<engine::Ref<engine::GameObject>> items_;  // the live part starts at head_
    size_t head_ = 0;
  };

  struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
  };
  template <class V>
  using ByTag = std::unordered_map<std::string, V, TagHash, std::equal_to<>>;

  /// Searched by template; nothing adds to it.
  std::vector<Pool> pools;
  /// The objects handed out with `_inUsing`, per tag.
  ByTag<std::vector<engine::Ref<engine::GameObject>>> inUsing;
  /// The returned objects waiting for reuse, per tag.
  ByTag<ObjectQueue> recycle;

  /// The pool whose activation step ran last (empty until a pool on an active object wakes;
  /// Instance() never is).
  static inline engine::Ref<DictPool> instance;
  /// The pool to use: `instance`, else the first pool on an active object in the loaded scenes,
  /// else a new object "DictPool" carrying a fresh one (its wake makes it `instance`). Works
  /// before the first frame.
  static DictPool* Instance();

  /// A copy of `_target`: the oldest queued copy of its name when there is a live one, else a
  /// new copy (under `parent`, or at the scene root). A reused copy given a `parent` moves under
  /// it keeping its world pose. The copy is named after the template, appended to the in-use
  /// list with `_inUsing`, told through IEasyPool::OnObjectUsing and set active as `active` asks.
  /// An empty template is an std::invalid_argument error.
  engine::GameObject* Create(engine::GameObject* _target, engine::Transform* parent = nullptr, bool _inUsing = false,
                             bool active = true);

  /// Returns an object to the pool under its current name: switches it off, takes it out of the
  /// in-use list with `_inUsing` (std::out_of_range when it is not there, after switching it
  /// off), moves it under this pool's object with `move`, then tells IEasyPool::OnObjectRecycle
  /// and queues it unless it is queued already. An empty object is ignored with a warning.
  void Destroy(engine::GameObject* _target, bool move = false, bool _inUsing = false);
  void Destroy(std::span<engine::GameObject* const> list, bool move = false, bool _inUsing = false);
  void Destroy(std::span<const engine::Ref<engine::GameObject>> list, bool move = false, bool _inUsing = false);
  void Destroy(std::span<engine::Transform* const> list, bool move = false, bool _inUsing = false);

  /// The in-use list of the template's name (made empty when missing).
  std::vector<engine::Ref<engine::GameObject>>& InUsing(const engine::GameObject* _target);

 protected:
  void onWake() override;

 private:
  std::vector<engine::Ref<engine::GameObject>>& GetInUsing(std::string_view _tag);
  ObjectQueue& GetRecycle(std::string_view _tag);
  /// The record of a template or of a name in `pools`, or a fresh record for it when none is there.
  Pool GetPool(const engine::GameObject* target) const;
  Pool GetPoolByName(const engine::GameObject* _target) const;
};

/// One template of DictPoolCache and how many copies to make of it (the editor offers 10 to 1000).
struct DictPoolCacheItem {
  engine::Ref<engine::GameObject> Obj;
  int cacheCount = 10;
  CRANKSET_STORED(Obj, cacheCount);
};

/// Fills DictPool::instance on its first frame: `cacheCount` copies of each item, made under
/// this component's object in list order and then returned to the pool, so they wait there
/// switched off. Items without a template are skipped with an error, as is the whole fill when
/// no pool exists.
class DictPoolCache : public engine::Component {
 public:
  std::vector<DictPoolCacheItem> allModel;

 protected:
  void onStart() override;

 private:
  CRANKSET_STORED(allModel);
};

}  // namespace Pelmar
