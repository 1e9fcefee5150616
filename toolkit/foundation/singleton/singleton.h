#pragma once
// Singleton component bases: a component class made single and globally reachable; and the
// bases for components that can fill their own settings with defaults, or whose settings live
// in one shared settings asset.
//
//   class FingerZoomManager : public Pelmar::Singleton<FingerZoomManager> { ... };
//   FingerZoomManager::Instance()->...
//
// Instance() returns the registered instance, else the first active one in the loaded scenes,
// else a new object named after the class carrying a fresh component. A second instance
// destroys its whole object at its activation step (onWake). SingletonDontDestroy also keeps
// its object alive across scene loads. Main thread only.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace Pelmar {

/// A component that can fill its settings with defaults (an authoring-tool command; the
/// running game never calls these).
class ComponentHasDefault : public engine::Component {
 public:
  ~ComponentHasDefault() override;  // defined in singleton.cpp: the class's one vtable lives there

 protected:
  /// Fills the settings with defaults, such as references to its own children or siblings.
  virtual void SetDefault() = 0;
  /// Derives or fetches what the settings refer to.
  virtual void GetProperty() {}
};

/// Looks up a shared settings asset by name. The running game has no asset database, so this
/// finds nothing; authoring tools may install a finder.
template <class T>
std::shared_ptr<T> GetSettingSingle(const std::string& name, bool only) {
  (void)name;
  (void)only;
  return nullptr;
}

/// A component whose settings live in a shared settings asset of type T.
template <class T>
class ComponentSetting : public ComponentHasDefault {
 public:
  const std::shared_ptr<T>& Setting() const { return setting; }
  void Setting(std::shared_ptr<T> value) { ChangeSetting(std::move(value)); }

 protected:
  void SetDefault() override {}
  void GetProperty() override {
    if (!setting) setting = GetSettingSingle<T>(gameObject()->name(), false);
  }
  virtual void ChangeSetting(std::shared_ptr<T> value) { setting = std::move(value); }

  std::shared_ptr<T> setting;
};

}  // namespace Pelmar

namespace Pelmar::detail {

template <class T, class Base, bool KeepAcrossLoads>
class SingletonBase : public Base {
 public:
  /// The single instance; never empty (found or created on demand).
  static T* Instance() {
    if (T* t = instance.get()) return t;
    instance = engine::findFirstOf<T>();
    if (!instance) {
      auto* object = engine::GameObject::create(std::string(engine::simpleTypeName<T>()));
      // The add runs the activation step at once, which registers the new component itself.
      T* created = object->template add<T>();
      instance = created;
    }
    return instance.get();
  }
  /// Short form of Instance().
  static T* I() { return Instance(); }

 protected:
  /// The activation step: registers this component or, when another one is registered,
  /// destroys this component's whole object. Overrides call this first.
  void onWake() override {
    T* self = static_cast<T*>(this);
    if (T* registered = instance.get(); registered && registered != self) {
      engine::destroy(this->gameObject());
      return;
    }
    instance = self;
    if constexpr (KeepAcrossLoads) this->gameObject()->markSurvivesLoads();
  }

 private:
  static inline engine::Ref<T> instance;
};

}  // namespace Pelmar::detail

/// Singleton whose object survives scene loads.
template <class T>
class SingletonDontDestroy : public Pelmar::detail::SingletonBase<T, engine::Component, true> {};

namespace Pelmar {

/// Singleton that lives and dies with its scene.
template <class T>
class Singleton : public detail::SingletonBase<T, engine::Component, false> {};

/// Singleton with the default-settings slots of ComponentHasDefault.
template <class T>
class SingletonHasDefault : public detail::SingletonBase<T, ComponentHasDefault, false> {};

}  // namespace Pelmar

/// Base for state-machine hosts that name their states with a prefix; no operations of its own.
class SingletonMachine : public engine::Component {
 private:
  std::string prefixName;
};
