#pragma once
// Bases for components that can fill their own settings with defaults, or whose settings live
// in one shared settings asset.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace Pelmar {

/// A component that can fill its settings with defaults (an authoring-tool command; the
/// running game never calls these).
class ComponentHasDefault : public engine::Component {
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
