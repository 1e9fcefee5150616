#pragma once
// Common helpers that extend no one type: the cached main camera, shared wait objects for
// routines, the pointer-over-UI test, file listing by wildcard, a delayed call on a tween,
// physics raycasts, centroid, normal, line intersection and nearest point, a random point on the
// navigation mesh, get-or-add of components, and class lookup by module (through the engine's
// type registry). Main thread only: the caches are unsynchronised static state.
//
// Costs: Camera, GetWait and MaxWide are O(1) after the first call (GetWait allocates one wait
// object per distinct duration, kept for the run); IsOverUi raycasts every UI element and
// allocates its hit list; GetFiles walks the folder; RandomNavMeshPosition triangulates the
// whole navigation mesh on every call (cache it yourself when you call it every frame).
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "engine/math/math.h"
#include "engine/render/fwd.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

/// A wait for routines, shared per duration: `co_await *(CommonPelmar::GetWait(0.5f));`
class WaitForSeconds {
 public:
  explicit WaitForSeconds(float seconds) : seconds_(seconds) {}
  float seconds() const { return seconds_; }
  engine::WaitFor operator co_await() const { return engine::waitSeconds(seconds_); }

 private:
  float seconds_;
};

/// How far GetFiles looks.
enum class SearchOption { TopDirectoryOnly, AllDirectories };

/// A module of classes in the type registry, by name.
struct Module {
  std::string name;
  friend bool operator==(const Module&, const Module&) = default;
};

class CommonPelmar {
 public:
  /// The main camera (the first enabled camera tagged "main"), cached; a destroyed camera is
  /// replaced by the current main camera on the next read. Null when there is none.
  static engine::Camera* Camera();

  /// The shared wait object for exactly `time` seconds (made on first request, never freed).
  static WaitForSeconds* GetWait(float time);

  /// True when the pointer is over any UI raycast target. A scene without a UI event system
  /// answers false.
  static bool IsOverUi();

  /// Every file of `sourceFolder` matching any of the "|"-separated wildcard patterns ('*' any
  /// run, '?' one character, matched against the file name), pattern by pattern in order (a
  /// file matching two patterns is listed twice; within a pattern paths are sorted). A pattern
  /// that is empty, or holds a folder separator or "..", matches nothing: nothing outside
  /// `sourceFolder` is ever listed, and linked folders are not followed. A missing folder throws
  /// std::filesystem::filesystem_error.
  static std::vector<std::string> GetFiles(const std::string& sourceFolder, const std::string& filters,
                                           SearchOption searchOption = SearchOption::AllDirectories);

  /// `x` clamped to [-maxWide / 2, maxWide / 2].
  static float MaxWide(float x, float maxWide = 1);

  /// A random point on the navigation mesh: RandomTriangulationPosition of its triangulation.
  /// The zero vector when there is no navigation mesh.
  static engine::Vec3 RandomNavMeshPosition();
  /// A random point of a triangulation: s = random integer in [0, index count - 3), the vertices
  /// of index entries s, s + 1, s + 2 (three consecutive entries, never starting at one of the
  /// last three) as p, q, r, then u and v drawn in 0..1: lerp(lerp(p, q, u), r, v). The zero
  /// vector (and no draw) with fewer than three indices; throws std::out_of_range for an index
  /// past the vertices.
  static engine::Vec3 RandomTriangulationPosition(std::span<const engine::Vec3> vertices, std::span<const int> indices);

  /// Calls `callback` after `duration` seconds of scaled time, through a tween of a private float
  /// from 0 to 1 (kill the returned tween to cancel it).
  static engine::tween::Tween Invoke(float duration, std::function<void()> callback);

  /// The T on `obj`'s object: the existing one, else a new one.
  template <class T>
  static T* SetComponent(engine::Component* obj) {
    return obj->gameObject()->ensure<T>();
  }
  template <class T>
  static T* SetComponent(engine::Transform* obj) {
    return obj->gameObject()->ensure<T>();
  }

  /// One entry per declared name of the enumeration T (registered with CRANKSET_REGISTER_ENUM),
  /// each holding TM's empty value. Throws std::invalid_argument for an unregistered enumeration.
  template <class T, class TM>
  static std::map<T, TM> ToDictionary() {
    static_assert(std::is_enum_v<T>, "ToDictionary is keyed by an enumeration");
    const std::vector<T> values = engine::types::enumValues<T>();
    if (values.empty())
      throw std::invalid_argument("enumeration " + std::string(engine::qualifiedTypeName<T>()) +
                                  " is not registered (CRANKSET_REGISTER_ENUM)");
    std::map<T, TM> out;
    for (T v : values) out.emplace(v, TM{});
    return out;
  }

  /// The transform hit first on the way from `begin` to `end` (colliders on `layer`), with the
  /// hit point in `hitPosition`; null (and no point) when nothing is hit.
  static engine::Transform* RaycastBetween(uint32_t layer, engine::Vec3 begin, engine::Vec3 end,
                                           std::optional<engine::Vec3>& hitPosition);
  /// The same along `direction` (used as given) within `distance`.
  static engine::Transform* Raycast(uint32_t layer, engine::Vec3 begin, engine::Vec3 direction, float distance,
                                    std::optional<engine::Vec3>& hitPosition);

  /// The sum of the points over their count (an empty list gives NaNs: pass at least one point).
  static engine::Vec3 Centroid(std::span<const engine::Vec3> points);
  /// Whether the infinite lines a-b and c-d meet (in one plane, not parallel), and where.
  static bool TryGetIntersectPoint(engine::Vec3 a, engine::Vec3 b, engine::Vec3 c, engine::Vec3 d,
                                   engine::Vec3& intersectPos);
  /// The foot of the perpendicular from `point` on the infinite line through start and end.
  static engine::Vec3 FindNearestPointOnLine(engine::Vec3 start, engine::Vec3 end, engine::Vec3 point);
  /// normalised((p0 - p1) x (p0 - p2)); zero when that product is 1e-5 long or less. Throws
  /// std::out_of_range with fewer than three points.
  static engine::Vec3 GetNormal(std::span<const engine::Vec3> points);

  /// Classes of module `name` whose simple name is `typeName`.
  static std::vector<const engine::types::ClassInfo*> GetTypes(std::string_view typeName = "",
                                                               std::string_view name = engine::types::kMainModule);
  /// The module "com.pelmar", or the game's main module when nothing is registered in it (the
  /// failure is written to the standard output).
  static Module LoadCheck();
  /// The module "com.pelmar.tools", with the same fallback.
  static Module LoadTools();

  // Authoring-time asset operations. Settings assets and stored object templates live in the
  // authoring tools; at run time there are none, so these find, make and save nothing.
  template <class T>
  static std::shared_ptr<T> GetSettingSingle(const std::string& name, bool only = true) {
    (void)name;
    (void)only;
    return nullptr;
  }
  template <class T>
  static std::shared_ptr<T> CreateSettingAsset(const std::string& name, const std::string& folder) {
    (void)name;
    (void)folder;
    return nullptr;
  }
  static engine::GameObject* FindTemplate(const std::string& name, const std::string& folder) {
    (void)name;
    (void)folder;
    return nullptr;
  }
  static engine::GameObject* CreateTemplate(engine::GameObject* object, const std::string& name,
                                            const std::string& folder) {
    (void)object;
    (void)name;
    (void)folder;
    return nullptr;
  }
  /// False: nothing is saved at run time.
  static bool SaveTemplate(engine::GameObject* object, const std::string& name, const std::string& folder) {
    (void)object;
    (void)name;
    (void)folder;
    return false;
  }

 private:
  static engine::Ref<engine::Camera> _mainCamera;
  static std::unordered_map<float, std::unique_ptr<WaitForSeconds>> waitDictionary;
  static engine::ui::PointerEvent _eventDataCurrentPosition;
  static std::vector<engine::ui::Graphic*> _results;
  static float invokeValue;
};

/// Reads member names from the type registry: GetMemberName(&Racer::_speed) is "_speed".
class MemberInfoGetting {
 public:
  /// Throws std::invalid_argument for a member that is not registered (CRANKSET_REGISTER_MEMBERS).
  template <class C, class M>
  static std::string GetMemberName(M C::*member) {
    return engine::types::memberName(member);
  }
};
