// The inspector: stored fields of the selected object, edited through the history.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeindex>
#include <unordered_map>

#include "engine/authoring/authoring.h"
#include "engine/authoring/panels_detail.h"

namespace engine::authoring::detail {

namespace {

using serialize::FieldInfo;
using serialize::FieldKind;

// Counted in calls to fieldsOf, one a frame for a component whose header is open. It also bounds
// how long a change made by the game, or by undo and redo, takes to show, since only edits made in
// the panel drop the cached copy at once.
constexpr int kRefreshFrames = 15;  // a live value shown is at most this many frames old

// One component's stored fields as JSON. The widgets draw from this copy, so the component is not
// serialized again on each frame.
struct Cached {
  // Reads as empty once the component is destroyed, which is how forget() finds leftover entries.
  Ref<Component> component;
  Json fields;
  int age = 0;
};

// State that outlives a frame. The schemas belong to classes and stay for good, while the cache
// belongs to the selected object and is emptied when the selection changes.
struct Inspector {
  std::unordered_map<std::type_index, std::vector<FieldInfo>> schemas;
  std::vector<Cached> cache;
  char path[512] = "hierarchy.json";
  std::string message;  // the last save or load, or the last refused edit
  std::vector<std::string> issues;
  // Names of live objects by instance id, built at most once a frame when a reference is shown.
  std::unordered_map<int64_t, Object*> objects;
  // Starts at a value the frame counter does not hold, so the first call to liveObjects() builds
  // the map.
  int objectsFrame = -1;
  int frame = 0;
  Ref<GameObject> shownFor;
};
Inspector g;

// Walks depth first: the object, its components, then its children's subtrees. Objects and
// components share one map because a reference field may name either kind by instance id.
void gatherObjects(GameObject* o, std::unordered_map<int64_t, Object*>& out) {
  out[o->instanceId()] = o;
  for (Component* c : o->allComponents()) out[c->instanceId()] = c;
  for (Transform* t : o->transform()->children()) gatherObjects(t->gameObject(), out);
}

// The map holds raw pointers, so it is rebuilt from empty when the frame number has moved on and
// must not be kept across frames. An object created after the first call in a frame is listed from
// the next frame.
const std::unordered_map<int64_t, Object*>& liveObjects() {
  if (g.objectsFrame != g.frame) {
    g.objects.clear();
    if (Runtime::exists())
      for (GameObject* r : Runtime::current().roots())
        if (r) gatherObjects(r, g.objects);
    g.objectsFrame = g.frame;
  }
  return g.objects;
}

std::string describeObject(Object* o) {
  if (!o) return "(none)";
  // The kind check is what makes the static_cast below valid. A component is shown with its
  // owner's name first, because its class name alone would not tell two owners apart.
  if (o->kind() == ObjectKind::Component) {
    auto* c = static_cast<Component*>(o);
    return fmt::format("{} ({})", c->gameObject()->name(),
                       c->componentType() ? std::string(c->componentType()->name) : "Component");
  }
  return o->name();
}

// Described once per concrete class: typeid on the reference gives the dynamic type, so a second
// component of that class reuses the first one's description. The returned reference stays valid
// when other classes are added, as unordered_map does not move its elements.
const std::vector<FieldInfo>& schemaOf(Component& c) {
  auto [it, made] = g.schemas.try_emplace(std::type_index(typeid(c)));
  if (made) it->second = serialize::describeComponent(c);
  return it->second;
}

// A new entry starts at age 0 and the next 14 calls return it unchanged; the 15th after it reaches
// kRefreshFrames and reads the component again. The reference points into g.cache, so a call for
// another component may invalidate it: finish with one component before asking for the next.
Json& fieldsOf(Component& c) {
  for (Cached& k : g.cache)
    if (k.component.get() == &c) {
      if (++k.age >= kRefreshFrames) {
        k.fields = serialize::fieldsOf(c);
        k.age = 0;
      }
      return k.fields;
    }
  g.cache.push_back({&c, serialize::fieldsOf(c), 0});
  return g.cache.back().fields;
}

// Also sweeps out entries whose component has been destroyed. The next fieldsOf() call then reads
// the component afresh.
void forget(Component& c) {
  std::erase_if(g.cache, [&](const Cached& k) { return k.component.get() == &c || !k.component; });
}

// A field's name as shown: private members' underscores left out ("sizeDelta_" -> "sizeDelta").
std::string shownName(const std::string& name) {
  size_t a = 0, b = name.size();
  while (a < b && name[a] == '_') ++a;
  while (b > a && name[b - 1] == '_') --b;
  // A name made only of underscores is returned whole, since trimming would leave an empty label.
  return a < b ? name.substr(a, b - a) : name;
}

// A key as a piece of a JSON pointer ("~" and "/" escaped).
std::string escapeKey(const std::string& key) {
  std::string out;
  // Goes character by character, so the "~" an escape brings in is not escaped again: "a/b~c"
  // becomes "a~1b~0c".
  for (char c : key) out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return out;
}

// What a new element of a list starts as.
Json defaultOf(const FieldInfo& f) {
  // The value has the JSON shape that the editor of the same kind expects: an enum is its first
  // name, a colour is opaque white (255s when integral, else 1s), a quaternion is the identity,
  // and a map without text keys is an array. Kinds not listed start as null.
  switch (f.kind) {
    case FieldKind::Bool:
      return false;
    case FieldKind::Integer:
    case FieldKind::Float:
      return 0;
    case FieldKind::Enum:
      return f.enumNames.empty() ? Json(0) : Json(f.enumNames.front());
    case FieldKind::Text:
      return "";
    case FieldKind::Vector:
    case FieldKind::Rect:
    case FieldKind::Matrix:
      return Json(std::vector<double>(size_t(f.length), 0.0));
    case FieldKind::Color:
      return Json(std::vector<double>(4, f.integral ? 255.0 : 1.0));
    case FieldKind::Quat:
      return Json::array({0, 0, 0, 1});
    case FieldKind::List:
      return Json::array();
    case FieldKind::Map:
      return f.textKeys ? Json::object() : Json::array();
    case FieldKind::Struct:
      return Json::object();
    default:
      return nullptr;
  }
}

// Draws the widgets for one component during one frame. value() recurses through nested fields and
// extends the JSON pointer on the way down, and set() sends an edit made at that pointer to the
// history.
struct Editor {
  Component& component;
  bool changed = false;

  void set(const std::string& pointer, const Json& value) {
    if (auto set = history().setField(component, pointer, value); !set) g.message = "refused: " + set.error();
    // Set for a refused edit too, so the cached copy is dropped and the widget goes back to what
    // the component really holds.
    changed = true;
  }

  void numbers(const char* label, const FieldInfo& f, const Json& v, const std::string& ptr) {
    const int n = std::min(f.length, 16);
    // The length must match exactly, because the loops below index v up to n and an edit writes
    // the array back whole.
    if (!v.is_array() || int(v.size()) != f.length) return ImGui::TextDisabled("%s: (not numbers)", label);
    if (f.integral) {
      int64_t x[16];
      for (int i = 0; i < n; ++i) x[i] = v[size_t(i)].is_number() ? v[size_t(i)].get<int64_t>() : 0;
      if (ImGui::DragScalarN(label, ImGuiDataType_S64, x, n, 0.2f)) set(ptr, Json(std::vector<int64_t>(x, x + n)));
      return;
    }
    float x[16];
    for (int i = 0; i < n; ++i) x[i] = v[size_t(i)].is_number() ? v[size_t(i)].get<float>() : 0.0f;
    bool edited = false;
    // One row of four per line, row 2 editing x[8] to x[11]. The "##" keeps the row's label hidden
    // while still giving it an id of its own, and |= draws the later rows even after an earlier
    // one was edited.
    if (f.kind == FieldKind::Matrix) {
      ImGui::TextUnformatted(label);
      for (int r = 0; r < 4; ++r)
        edited |= ImGui::DragFloat4(fmt::format("##{}{}", label, r).c_str(), x + r * 4, 0.01f);
    } else if (n == 2) {
      edited = ImGui::DragFloat2(label, x, 0.01f);
    } else if (n == 3) {
      edited = ImGui::DragFloat3(label, x, 0.01f);
    } else {
      edited = ImGui::DragFloat4(label, x, 0.01f);
    }
    if (edited) set(ptr, Json(std::vector<float>(x, x + n)));
  }

  // v refers into the cached JSON, which set() leaves alone, so it stays valid through the
  // recursion and a widget shows an accepted edit from the next frame. Cases leave by break, not
  // return, so that the PopID() at the end matches this PushID(). The pointer serves as id because
  // list elements repeat the same field names.
  void value(const FieldInfo& f, const Json& v, const std::string& ptr, const std::string& name) {
    ImGui::PushID(ptr.c_str());
    const char* label = name.c_str();
    switch (f.kind) {
      case FieldKind::Bool: {
        bool b = v.is_boolean() && v.get<bool>();
        if (ImGui::Checkbox(label, &b)) set(ptr, b);
        break;
      }
      case FieldKind::Integer: {
        int64_t x = v.is_number() ? v.get<int64_t>() : 0;
        // The limits are doubles and may lie beyond int64_t, where the conversion is undefined, so
        // they are first cut to 9.2e18, just inside its range. The clamp on writing is still
        // needed: a number typed into a drag widget can pass its bounds.
        const int64_t lo = int64_t(std::max(f.min, -9.2e18)), hi = int64_t(std::min(f.max, 9.2e18));
        if (ImGui::DragScalar(label, ImGuiDataType_S64, &x, 0.2f, &lo, &hi)) set(ptr, std::clamp(x, lo, hi));
        break;
      }
      case FieldKind::Float: {
        if (!v.is_number()) {
          ImGui::Text("%s: %s", label, v.dump().c_str());  // nan / inf
          break;
        }
        double x = v.get<double>();
        // The step is one percent of the value per pixel, with a floor so that zero can still be
        // dragged: 250 moves by 2.5, 0 by 0.001.
        const float speed = float(std::max(0.001, std::abs(x) * 0.01));
        if (ImGui::DragScalar(label, ImGuiDataType_Double, &x, speed, nullptr, nullptr, "%.4g")) set(ptr, x);
        break;
      }
      case FieldKind::Enum: {
        // A value stored as something other than a name is shown as its JSON text, and then
        // matches no entry in the list.
        const std::string current = v.is_string() ? v.get<std::string>() : v.dump();
        if (f.enumNames.empty()) {
          int64_t x = v.is_number() ? v.get<int64_t>() : 0;
          if (ImGui::DragScalar(label, ImGuiDataType_S64, &x, 0.2f)) set(ptr, x);
        } else if (ImGui::BeginCombo(label, current.c_str())) {
          for (const std::string& n : f.enumNames)
            if (ImGui::Selectable(n.c_str(), n == current)) set(ptr, n);
          ImGui::EndCombo();
        }
        break;
      }
      case FieldKind::Text: {
        char buffer[2048];
        const std::string s = v.is_string() ? v.get<std::string>() : v.dump();
        std::snprintf(buffer, sizeof buffer, "%s", s.c_str());
        const bool multiline = s.find('\n') != std::string::npos || s.size() > 60;
        const bool edited = multiline ? ImGui::InputTextMultiline(label, buffer, sizeof buffer, ImVec2(0, 60))
                                      : ImGui::InputText(label, buffer, sizeof buffer);
        if (edited) set(ptr, std::string(buffer));
        break;
      }
      case FieldKind::Vector:
      case FieldKind::Quat:
      case FieldKind::Rect:
      case FieldKind::Matrix:
        numbers(label, f, v, ptr);
        break;
      case FieldKind::Color: {
        if (!v.is_array() || v.size() != 4) break;
        float c[4];
        const float scale = f.integral ? 255.0f : 1.0f;
        // ColorEdit4 works in 0 to 1, so integral channels are divided by 255 here and multiplied
        // back below: 0.5 gives 127.5, which is stored as 128. Float channels are written without
        // clamping.
        for (size_t i = 0; i < 4; ++i) c[i] = v[i].is_number() ? v[i].get<float>() / scale : 0.0f;
        if (ImGui::ColorEdit4(label, c, ImGuiColorEditFlags_Float | ImGuiColorEditFlags_AlphaBar)) {
          Json out = Json::array();
          for (float x : c)
            f.integral ? out.push_back(int(std::lround(std::clamp(x, 0.0f, 1.0f) * 255))) : out.push_back(x);
          set(ptr, out);
        }
        break;
      }
      case FieldKind::Reference: {
        Object* current = nullptr;
        // A reference is stored as an instance id. Null, or an id that no live object has, shows
        // as "(none)".
        if (v.is_number_integer()) {
          const auto& all = liveObjects();
          auto it = all.find(v.get<int64_t>());
          current = it == all.end() ? nullptr : it->second;
        }
        if (ImGui::BeginCombo(label, describeObject(current).c_str())) {
          if (ImGui::Selectable("(none)", current == nullptr)) set(ptr, nullptr);
          for (const auto& [id, o] : liveObjects())  // objects of the right type only
            if (f.accepts && f.accepts(o)) {
              // Several objects can have the same description, so the pointer keeps their entries
              // distinct.
              ImGui::PushID(o);
              if (ImGui::Selectable(describeObject(o).c_str(), o == current)) set(ptr, id);
              ImGui::PopID();
            }
          ImGui::EndCombo();
        }
        break;
      }
      case FieldKind::Optional: {
        bool present = !v.is_null();
        if (ImGui::Checkbox(fmt::format("{} (set)", name).c_str(), &present))
          set(ptr, present ? defaultOf(*f.element) : Json(nullptr));
        // An optional has no level of its own in the JSON, so the inner value uses the same
        // pointer. On the frame the box is ticked v is still the cached null, and the inner editor
        // shows its fallback until the fields are read again.
        if (present && f.element) value(*f.element, v, ptr, name);
        break;
      }
      case FieldKind::Shared:
      case FieldKind::Struct: {
        if (v.is_null()) {
          ImGui::Text("%s: (none)", label);
          ImGui::SameLine();
          if (ImGui::SmallButton("make")) set(ptr, Json::object());
          break;
        }
        if (ImGui::TreeNode(label, "%s  %s", label, f.typeName.c_str())) {
          // The schema gives the order and the JSON gives the values; a field missing from the
          // JSON is skipped, as a const lookup needs the key to exist.
          for (const FieldInfo& child : f.fields)
            if (v.contains(child.name)) value(child, v[child.name], ptr + "/" + child.name, shownName(child.name));
          ImGui::TreePop();
        }
        break;
      }
      case FieldKind::List: {
        const size_t n = v.is_array() ? v.size() : 0;
        if (ImGui::TreeNode(label, "%s  [%zu]", label, n)) {
          // Long lists (mesh data) show their first elements; the rest is still stored.
          const size_t shown = std::min<size_t>(n, 64);
          for (size_t i = 0; i < shown && f.element; ++i)
            value(*f.element, v[i], fmt::format("{}/{}", ptr, i), fmt::format("[{}]", i));
          if (shown < n) ImGui::TextDisabled("... %zu more", n - shown);
          // A length other than 0 means a fixed size, so only lists without one can grow or
          // shrink.
          if (f.length == 0 && f.element) {
            if (ImGui::SmallButton("+")) {
              Json out = v.is_array() ? v : Json::array();
              // A new element copies the last one, so [1, 2] becomes [1, 2, 2]; an empty list
              // starts from defaultOf(). The whole list is written back, including elements past
              // the 64 shown.
              out.push_back(n ? v.back() : defaultOf(*f.element));
              set(ptr, out);
            }
            ImGui::SameLine();
            if (n && ImGui::SmallButton("-")) {
              Json out = v;
              out.erase(out.size() - 1);
              set(ptr, out);
            }
          }
          ImGui::TreePop();
        }
        break;
      }
      case FieldKind::Map: {
        if (ImGui::TreeNode(label, "%s  {%zu}", label, v.size())) {
          // Only maps with text keys can be addressed by a JSON pointer and edited per entry.
          // Others are arrays in the JSON and appear as plain text.
          if (f.textKeys && v.is_object() && f.element) {
            for (auto it = v.begin(); it != v.end(); ++it)
              value(*f.element, it.value(), ptr + "/" + escapeKey(it.key()), it.key());
          } else {
            ImGui::TextWrapped("%s", v.dump().c_str());
          }
          ImGui::TreePop();
        }
        break;
      }
    }
    ImGui::PopID();
  }
};

// Reads the transform afresh on each frame instead of going through the field cache. An edit to
// one of the three rows writes the whole pose in a single history call.
void poseEditor(GameObject& o) {
  Transform* t = o.transform();
  float p[3] = {t->localPosition().x, t->localPosition().y, t->localPosition().z};
  const Vec3 e = t->localEulerAngles();
  float r[3] = {e.x, e.y, e.z};
  float s[3] = {t->localScale().x, t->localScale().y, t->localScale().z};
  bool edited = ImGui::DragFloat3("position", p, 0.01f);
  edited |= ImGui::DragFloat3("rotation", r, 0.5f);
  edited |= ImGui::DragFloat3("scale", s, 0.01f);
  if (edited) history().setPose(*t, {p[0], p[1], p[2]}, quatFromEuler({r[0], r[1], r[2]}), {s[0], s[1], s[2]});
}

// Runs before the fields are drawn, because Load may put another object into `selected`.
void saveLoad(Ref<GameObject>& selected) {
  ImGui::InputText("file", g.path, sizeof g.path);
  GameObject* o = selected.get();
  if (ImGui::Button("Save") && o) {
    g.issues.clear();
    const Result<> saved = documents().saveHierarchy(*o, g.path, &g.issues);
    g.message = saved ? fmt::format("saved '{}' to {}", o->name(), g.path) : saved.error();
  }
  ImGui::SameLine();
  if (ImGui::Button("Load")) {
    g.issues.clear();
    // The selected hierarchy's own document is loaded again in its place; any other file loads
    // as a new hierarchy beside the selection.
    const auto& all = documents().all();
    // The list's size stands for "not found": with three documents, a match at index 1 gives 1 and
    // no match gives 3. Kind, target and path must agree, so typing another file name makes Load
    // add a hierarchy instead of replacing the selected one.
    size_t own = all.size();
    for (size_t i = 0; i < all.size(); ++i)
      if (o && all[i].kind == Document::Kind::Hierarchy && all[i].target.get() == o && all[i].path == g.path) own = i;
    if (own < all.size()) {
      // The document's target after a reload becomes the selection. The cast holds because the
      // search accepted only a hierarchy document whose target was the selected game object.
      if (documents().reload(own)) selected = static_cast<GameObject*>(all[own].target.get());
      g.message = all[own].error.empty() ? fmt::format("loaded {} again", g.path) : all[own].error;
      g.issues = all[own].issues;
    } else {
      auto made = documents().loadHierarchy(g.path, o ? o->transform()->parent() : nullptr);
      if (made) selected = *made;
      g.message = made ? fmt::format("loaded {}", g.path) : made.error();
      if (!documents().all().empty()) g.issues = documents().all().back().issues;
    }
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!history().canUndo());
  if (ImGui::Button("Undo")) history().undo();
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!history().canRedo());
  if (ImGui::Button("Redo")) history().redo();
  ImGui::EndDisabled();
  if (!g.message.empty()) ImGui::TextWrapped("%s", g.message.c_str());
  // The fixed id "issues" keeps the node open or closed when the count in its label changes.
  if (!g.issues.empty() && ImGui::TreeNode("issues", "%zu issues", g.issues.size())) {
    for (const std::string& i : g.issues) ImGui::BulletText("%s", i.c_str());
    ImGui::TreePop();
  }
}

}  // namespace

void drawInspector(Ref<GameObject>& selected) {
  // Comes first, since liveObjects() compares against this number to know that its map is from an
  // earlier frame.
  ++g.frame;
  ImGui::SetNextWindowPos(ImVec2(576, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(520, std::max(400.0f, ImGui::GetIO().DisplaySize.y - 16)), ImGuiCond_FirstUseEver);
  // ImGui requires End() after Begin() even when it returns false for a collapsed window, hence
  // the call on each early way out.
  if (!ImGui::Begin("Inspector")) return ImGui::End();
  saveLoad(selected);
  ImGui::Separator();
  GameObject* o = selected.get();
  if (!o) {
    ImGui::TextDisabled("select an object in the scene tree");
    return ImGui::End();
  }
  // Cached fields belong to the previous object's components. A destroyed object reads as null in
  // shownFor, so a new selection is noticed in that case as well.
  if (g.shownFor.get() != o) {
    g.cache.clear();
    g.shownFor = o;
  }
  bool active = o->activeSelf();
  // Applied directly to the object, as is a component's enabled flag below, so neither becomes a
  // history step.
  if (ImGui::Checkbox("##active", &active)) o->setActive(active);
  ImGui::SameLine();
  ImGui::Text("%s", o->name().c_str());
  ImGui::TextDisabled("tag %s, layer %d", o->tag().c_str(), o->layer());
  if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) poseEditor(*o);
  for (Component* c : o->allComponents()) {
    // Two components of one class have identical labels, so the pointer separates their widget
    // ids.
    ImGui::PushID(c);
    const std::string type = c->componentType() ? std::string(c->componentType()->name) : "Component";
    const bool stored = serialize::isStored(*c);
    bool enabled = c->enabled();
    if (ImGui::Checkbox("##enabled", &enabled)) c->setEnabled(enabled);
    ImGui::SameLine();
    if (ImGui::CollapsingHeader(type.c_str(), stored ? ImGuiTreeNodeFlags_DefaultOpen : 0)) {
      if (!stored) {
        ImGui::TextDisabled("declares no stored fields");
      } else {
        Json& fields = fieldsOf(*c);
        Editor ed{*c};
        for (const FieldInfo& f : schemaOf(*c))
          if (fields.contains(f.name)) ed.value(f, fields[f.name], "/" + f.name, shownName(f.name));
        // Must wait until the loop is done: `fields` refers into the cache entry that forget()
        // erases.
        if (ed.changed) forget(*c);
      }
    }
    ImGui::PopID();
  }
  ImGui::End();
}

}  // namespace engine::authoring::detail
