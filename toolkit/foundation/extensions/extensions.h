#pragma once
// Transform, vector and text extensions: hierarchy search and clean-up, activity, animator
// triggers, rigid-body freezing, layer tests, steering tilt and axis aiming, random navmesh
// points, canvas-to-world points, sprites from image files; vector helpers; colour tags and
// time texts; the canvas-group fade tween. Operations take the object they act on first.
//
// Costs: FindChildByName walks the subtree depth first without allocating; the vector and text
// helpers are plain arithmetic (AddColor allocates its result, AddColorTo appends into a string
// you keep, so a reused buffer costs nothing); AllChildren allocates its list.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/fwd.h"
#include "engine/core/game_object.h"
#include "engine/core/result.h"
#include "engine/math/math.h"
#include "engine/nav/fwd.h"
#include "engine/physics/fwd.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "toolkit/foundation/collections/collections.h"

namespace Pelmar {

/// A sprite made from an image file, with its name and pivot.
struct FileSprite {
  std::string name;           // the file name without folder and extension
  engine::ui::Sprite sprite;  // the whole texture
  engine::Vec2 pivot{0.5f, 0.5f};
};

namespace PelmarExtensions {

// Transforms and scene objects -----------------------------------------------------------------

/// The first descendant named exactly `name`, depth first in child order (a match deep under the
/// first child wins over a direct match of the second); null when none.
engine::Transform* FindChildByName(engine::Transform* trans, std::string_view name);
/// Fills `target` with the search result, only when `target` is empty.
void FindChildByName(engine::Transform* trans, std::string_view name, engine::Ref<engine::Transform>& target);

/// The T of each direct child in child order (null for a child without one); with `alive`,
/// children whose own active flag is off are skipped.
template <class T>
std::vector<T*> AllChildren(engine::Transform* trans, bool alive = false) {
  std::vector<T*> out;
  for (engine::Transform* child : trans->children()) {
    if (alive && !child->gameObject()->activeSelf()) continue;
    out.push_back(child->gameObject()->component<T>());
  }
  return out;
}

/// Sets the active flag of every direct child to `show`.
void HideChildren(engine::Transform* trans, bool show = false);
/// Sets the active flag of each transform's object, or of each object.
void SetActive(std::span<engine::Transform* const> transforms, bool show = true);
void SetActive(std::span<engine::GameObject* const> objects, bool show = true);
inline void SetActive(const std::vector<engine::Transform*>& transforms, bool show = true) {
  SetActive(std::span<engine::Transform* const>(transforms), show);
}
inline void SetActive(const std::vector<engine::GameObject*>& objects, bool show = true) {
  SetActive(std::span<engine::GameObject* const>(objects), show);
}

/// Destroys every direct child, last child first, at the end of the frame (between frames, at
/// once), whatever `editor` says; returns `trans`.
engine::Transform* Clear(engine::Transform* trans, bool editor = false);
/// Destroys the object the same way.
void Clear(engine::GameObject* object, bool editor = false);

/// Sets the trigger on each animator (by name, or by its name hash).
void SetTrigger(std::span<engine::Animator* const> animators, std::string_view name);
void SetTrigger(std::span<engine::Animator* const> animators, int id);

/// Stops the body (velocity zero) and switches on every constraint; with `once` the previous
/// constraints are put back at once, so only the stop remains.
void Freeze(engine::physics::Rigidbody* body, bool once = true);
/// Freeze (once) on every rigid body of the transform and its active descendants.
void FreezeChildren(engine::Transform* trans);

/// Whether bit (layer mod 32) of the mask is set.
inline bool CompareLayer(uint32_t mask, int layer) { return (mask >> (unsigned(layer) & 31u)) & 1u; }
/// The same on the layer of the object involved.
bool CompareLayer(uint32_t mask, const engine::physics::Collision& collision);
bool CompareLayer(uint32_t mask, const engine::physics::Collider* collider);
bool CompareLayer(uint32_t mask, const engine::physics::ControllerColliderHit& hit);

/// Turns the transform about its own up axis by a random angle in [0, 360] degrees.
void RandomRotateY(engine::Transform* trans);

/// Steering tilt about the vertical axis, meant for every frame: leans towards `newPosition`'s
/// side by `smooth` x dt degrees (doubled while still leaning the other way) up to `maxAngel`,
/// and back upright (at 1.5 x smooth x dt) while within `marginValue`. Returns `tran`.
engine::Transform* MoveRotate(engine::Transform* tran, engine::Vec3 newPosition, engine::Vec3 localPosition,
                              float smooth = 20, float maxAngel = 45, float marginValue = 0.05f);

/// Turns the transform so that its local axis `directionAxis` points at `lookPos`; returns the
/// rotation it set.
engine::Quat AxisLookAt(engine::Transform* self, engine::Vec3 lookPos, engine::Vec3 directionAxis);

/// A random walkable point (area mask 1) within `radius` of a random point in the sphere of
/// `radius` around the transform; the zero vector when sampling finds nothing.
engine::Vec3 RandomNavmeshLocation(engine::Transform* trans, float radius = 3);
/// Picks such a point for the agent's transform and makes it the agent's destination; any
/// failure gives the zero vector.
engine::Vec3 RandomNavmeshLocation(engine::NavMeshAgent* agent, float radius = 3);

/// The world point under a UI element: its world x, y taken as a screen point and brought onto
/// the element's plane through the main camera (the zero vector when that fails).
engine::Vec3 GetWorldPositionOfCanvasElement(engine::ui::RectTransform* element);

/// A sprite of the whole image file (PNG or JPEG), pivot at the centre, named after the file.
/// The error says why when the file cannot be read or decoded.
engine::Result<FileSprite> GetSprite(const std::string& file);

// Vectors --------------------------------------------------------------------------------------

inline engine::Vec2 ToV2(engine::Vec3 v) { return {v.x, v.z}; }
/// (x, y) when y is not 0, else (x, z).
inline engine::Vec2 ToV2YZ(engine::Vec3 v) { return v.y != 0 ? engine::Vec2(v.x, v.y) : engine::Vec2(v.x, v.z); }
/// start + normalised(end - start) x (distance x percent); `start` when the points are 1e-5 apart or less.
engine::Vec3 GetBetweenPoint(engine::Vec3 start, engine::Vec3 end, float percent = 0.5f);
/// The component-wise product. Unless DoJob::NoJobs is set it is computed by a one-element job on
/// the engine's job system (a temporary buffer, a wait on the calling thread): several
/// microseconds instead of a nanosecond, so keep it off hot paths.
engine::Vec3 MultiplyVector3(engine::Vec3 v, engine::Vec3 n);
/// (float range (-f, f), 0, float range (-f, f)), x drawn first.
engine::Vec3 RandomVector3NoY(float f);
/// Rounded to `count` decimals in double precision, halves to the even neighbour.
float DecimalPlaces(float f, int count = 2);
engine::Vec3 DecimalPlaces(engine::Vec3 v, int count = 2);
/// (value - min) / (max - min), or value / max when min is 0.
float CountMinMaxP(float value, float min, float max);
/// min < 0: (min + max) x (value + min) + min; min > 0: (max - min) x (value - min) + min; min 0: max x value.
float CountMinMax(float value, float min, float max);
/// The displacement that carries `point` to its place turned by `angle` degrees about the
/// vertical axis through `center` (clockwise seen from above): (center - point) + R(point - center).
engine::Vec3 Rotate(engine::Vec3 point, engine::Vec3 center, float angle);

}  // namespace PelmarExtensions

namespace PelmarStringExtensions {

/// "<color=#RRGGBB>" + text + "</color>", each channel clamped to 0..1, times 255, rounded
/// (halves to even); alpha is ignored.
std::string AddColor(std::string_view text, engine::Color color);
/// Appends the same to `out` (no allocation once `out` has the room).
void AddColorTo(std::string& out, std::string_view text, engine::Color color);
/// Puts the text on the system clipboard (the process keeps it when there is no window).
void CopyToClipboard(const std::string& text);
/// AddZero(floor(time / 60)) + ":" + AddZero(floor(time mod 60)), the remainder signed like `time`.
std::string FormatMinutes(float time);
/// The decimal text of n, with a leading "0" for 0 to 9.
std::string AddZero(int n);

}  // namespace PelmarStringExtensions

namespace DOTweenExteionsions {

/// Reads and writes a canvas group's opacity (what DOFadeChange tweens).
float AlphaGetter(engine::ui::CanvasGroup* group);
void AlphaSetter(engine::ui::CanvasGroup* group, float alpha);
/// A tween of the group's opacity from its current value to `end` over `duration` seconds with
/// the tween library's defaults (ease out-quad); it ends with the group.
engine::tween::Tween DOFadeChange(engine::ui::CanvasGroup* group, float end, float duration);

}  // namespace DOTweenExteionsions
}  // namespace Pelmar
