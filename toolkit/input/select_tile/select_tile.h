#pragma once
// Tile selection: while the primary button or finger is down, a physics ray from the main camera
// (CommonPelmar::Camera) through the pointer is cast every frame, and the object it hits is asked
// whether it accepts selection (ISelectTile). Dragging across several tiles asks each in turn,
// and the same tile again on every frame the pointer rests on it.
//
// Callbacks, in order within a frame: Before (press starts), After (press ends), then for a hit
// object with ISelectTile: LastOne (asked for the "last" handed to the tile), the tile's
// SelectItem, and the SelectItem callback with its answer. Pausing stops all processing and
// drops a press in progress (After is not called for it).
//
// Costs per frame while pressed: one physics raycast (O(log colliders) in the broad phase) and a
// component lookup on the hit object; nothing allocated. Idle frames cost two input reads.
#include <cstdint>
#include <functional>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "toolkit/foundation/singleton/singleton.h"
#include "toolkit/foundation/values/values.h"

namespace Pelmar {

/// Implemented by selectable objects (a component on the object the ray hits).
class ISelectTile {
 public:
  virtual ~ISelectTile() = default;
  /// Asked when the ray hits the object; `last` is what LastOne returned (may be null). Returns
  /// whether the object got selected.
  virtual bool SelectItem(engine::Transform* last) = 0;
  /// Clears the object's selection (nothing here calls it).
  virtual void ClearSelect() = 0;
};

class PlayerSelectTileController : public Singleton<PlayerSelectTileController> {
 public:
  using BeforeDeg = std::function<void()>;
  using SelectItemDeg = std::function<void(bool selected, engine::Transform* target)>;
  using GetLastOne = std::function<engine::Transform*()>;

  /// Cast a single ray against `layer` and select; false: a diagnostic ray only.
  bool useLayer = true;
  /// Layers that can be selected.
  uint32_t layer = 0xFFFFFFFFu;
  BeforeDeg Before;
  BeforeDeg After;
  SelectItemDeg SelectItem;
  GetLastOne LastOne;
  /// While true, nothing happens.
  Vc<bool> Pause{false};

 protected:
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

 private:
  void LayerRay();
  void DiagnosticRay();
  bool canSelected = false;
  int pauseListener_ = 0;
};

}  // namespace Pelmar
