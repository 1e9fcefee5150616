#pragma once
// Stored fields of components, and object hierarchies to and from JSON documents.
//
// A class declares its stored fields once, inside its body (private fields are fine):
//
//   class Spinner : public engine::Component {
//    public:
//     float speed = 90;
//     std::vector<engine::Vec3> stops;
//     engine::Ref<engine::Transform> target;  // stored by id inside the hierarchy
//     void onBeforeStore() {}                  // optional notifications, found by name
//     void onAfterLoad() {}
//    private:
//     Mode mode_ = Mode::Idle;                 // a registered enum is stored by value name
//     CRANKSET_STORED(speed, stops, target, mode_);
//   };
//   CRANKSET_STORED_COMPONENT(Spinner);       // at namespace scope in a .cpp: loadable by type name
//
// A plain struct used as a field (or inside a list or map) declares CRANKSET_STORED too and is
// stored as a JSON object; it gets the same notifications. A class that adds fields to a
// storing base uses CRANKSET_STORED_WITH_BASE(Base, ...) (name a template base through an alias).
//
// Stored kinds: bool, integers, float, double, std::string, enums (by name when registered
// with CRANKSET_REGISTER_ENUM, else by number), glm vectors (Vec2/3/4, Vec2i ...), Quat,
// Mat4, Color, Color32, std::vector, std::array, std::map / std::unordered_map (text keys as a
// JSON object, other keys as [key, value] pairs), std::optional, Rect, std::shared_ptr<T> of a
// storable T (null when empty; a value shared by several holders is stored with each and loads
// as one copy per holder), Ref<T> to objects or components of the same hierarchy, and structs
// declaring CRANKSET_STORED. A class that declares fields includes only engine/serialize/stored.h.
//
//   nlohmann::json doc = engine::serialize::save(root);        // or saveText(root)
//   auto loaded = engine::serialize::load(text_or_json, parent);
//   if (!loaded) log(loaded.error());  // damaged document: nothing was created
//   for (auto& i : loaded->issues) ... // skipped fields, by object path, component and field
//
// Loading builds the hierarchy with every field read before any component wakes; each
// component's onAfterLoad runs once all components of the document are read (references
// resolved), nested structs' right after their own fields. Before storing, onBeforeStore runs
// on each component (then on its nested structs as they are written). The document format is
// in the README ("Hierarchy documents"). Costs: a save or load walks every stored field once
// and allocates the JSON tree; meant for scenes and tools, not for per-frame work.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/result.h"
#include "engine/serialize/stored.h"

namespace engine::serialize {

using Json = nlohmann::json;

/// The document format version this build writes and reads.
inline constexpr int kVersion = 1;
/// The value of a document's "format" key.
inline constexpr std::string_view kFormat = "crankset-hierarchy";

/// Something skipped while saving or loading: where, and why.
struct Issue {
  std::string object;     // object path from the document's root ("Root/Arm/Hand")
  std::string component;  // component type ("" for the object itself)
  std::string field;      // field path ("stops[2].x", "" for the whole component)
  std::string message;
  /// "Root/Arm: Pelmar::Spinner.speed: expected a number, found a string"
  std::string text() const;
};

/// Stores the hierarchy under `root` (its components' stored fields, names, activity, tags,
/// layers and local poses). Components that declare no stored fields, and references to
/// objects outside the hierarchy, are left out and reported in `issues`.
Json save(GameObject* root, std::vector<Issue>* issues = nullptr);
/// save() as indented JSON text.
std::string saveText(GameObject* root, std::vector<Issue>* issues = nullptr);

/// A loaded document.
struct Loaded {
  GameObject* root = nullptr;  // the new hierarchy
  std::vector<Issue> issues;   // what was skipped (unknown fields and types, mismatches)
};
using LoadResult = Result<Loaded>;
/// Builds a new hierarchy from a document, under `parent` or as a root. A document that is not
/// JSON, has another format or version, or is damaged in its shape is refused as a whole: the
/// result's error() says why and nothing is created. Field-level problems are skipped and
/// reported in `issues` (also written to the log as warnings); the rest of the document loads.
LoadResult load(std::string_view text, Transform* parent = nullptr);
LoadResult load(const Json& document, Transform* parent = nullptr);
inline LoadResult load(const std::string& text, Transform* parent = nullptr) {
  return load(std::string_view(text), parent);
}
inline LoadResult load(const char* text, Transform* parent = nullptr) { return load(std::string_view(text), parent); }

/// One value (any stored kind) to JSON and back, outside a hierarchy (references store as null).
template <class T>
Json toJson(T& value);
/// Reads into `value`; what cannot be read is skipped and returned.
template <class T>
std::vector<Issue> fromJson(const Json& json, T& value);

}  // namespace engine::serialize

// The templates behind toJson, fromJson and CRANKSET_STORED_COMPONENT.
#include "engine/serialize/detail/codec.h"

/// Makes a component class loadable by its type name (namespace scope in one .cpp file, next to
/// the class's other definitions).
#define CRANKSET_STORED_COMPONENT(T) \
  [[maybe_unused]] static const bool CRANKSET_TYPES_UNIQUE = ::engine::serialize::detail::registerComponent<T>()
