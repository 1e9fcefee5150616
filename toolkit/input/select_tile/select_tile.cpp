/*
 * Turns a held pointer into selection requests on tiles. A press sets canSelected, a release or a
 * pause clears it, and while it is set onUpdate casts a ray every frame. LayerRay asks the hit
 * tile for selection, while DiagnosticRay only draws a line and logs.
 */
#include "toolkit/input/select_tile/select_tile.h"

#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "toolkit/foundation/common/common.h"

using namespace engine;

namespace Pelmar {

namespace {
const Color kYellow{1, 0.92156863f, 0.015686275f, 1};
}

void PlayerSelectTileController::onStart() {
  // A press held through a pause stays dropped after resuming, because only a new pointerDown sets
  // canSelected again.
  pauseListener_ = Pause.ValueChanged.add([this] {
    if (Pause.Value()) canSelected = false;
  });
}

void PlayerSelectTileController::onDestroy() { Pause.ValueChanged.remove(pauseListener_); }

void PlayerSelectTileController::onUpdate() {
  if (Pause.Value()) return;
  if (input::pointerDown()) {
    canSelected = true;
    if (Before) Before();
  }
  // Release is handled before the ray, so no tile is asked on the frame the pointer goes up, even
  // if it also went down in that frame.
  if (input::pointerUp()) {
    canSelected = false;
    if (After) After();
  }
  if (!canSelected) return;
  if (useLayer)
    LayerRay();
  else
    DiagnosticRay();
}

void PlayerSelectTileController::LayerRay() {
  Camera* camera = CommonPelmar::Camera();
  if (!camera) return;
  const Vec2 p = input::pointerPosition();
  const Ray ray = camera->screenPointToRay(Vec3(p.x, p.y, 10));
  const auto hit = physics::raycast(ray, std::numeric_limits<float>::max(), layer);
  if (!hit) return;
  Debug::drawLine(camera->transform()->position(), hit->point, kYellow);
  // LastOne runs on any hit, before it is known whether the object has an ISelectTile.
  Transform* last = LastOne ? LastOne() : nullptr;
  if (auto* tile = hit->gameObject()->component<ISelectTile>()) {
    const bool selected = tile->SelectItem(last);
    if (SelectItem) SelectItem(selected, hit->transform());
  }
}

void PlayerSelectTileController::DiagnosticRay() {
  Camera* camera = CommonPelmar::Camera();
  if (!camera) return;
  const Vec2 p = input::pointerPosition();
  const Ray ray = camera->screenPointToRay(Vec3(p.x, p.y, 10));
  const auto hits = physics::raycastAll(ray);
  if (hits.empty()) return;
  Debug::drawLine(camera->transform()->position(), hits.front().point, kYellow);
  log::info("{0} {1}", hits.front().gameObject()->name(), hits.size());
}

}  // namespace Pelmar
