/*
 * Finds the codec registered for a component's run-time class and lets it turn the component's
 * fields into JSON or back. The contexts supply what a codec cannot know by itself: LiveWrite
 * names a referenced object by its instance id, and LiveRead turns such an id back into a pointer.
 * With no codec, the queries give empty results and setFields returns a single issue.
 */
#include "engine/serialize/live.h"

#include <typeindex>
#include <unordered_map>

#include "engine/core/runtime.h"

namespace engine::serialize {

namespace {

const detail::ComponentCodec* codecOf(const Component& c) { return detail::findCodec(std::type_index(typeid(c))); }

struct LiveWrite final : detail::WriteContext {
  // A reference to a Transform is written as its GameObject's id, so both forms store the same
  // number.
  int64_t idOf(const Object* o) override {
    if (o->kind() == ObjectKind::Transform) o = static_cast<const Transform*>(o)->gameObject();
    return o->instanceId();
  }
};

void gather(GameObject* g, std::unordered_map<int64_t, Object*>& out) {
  out[g->instanceId()] = g;
  for (Component* c : g->allComponents()) out[c->instanceId()] = c;
  for (Transform* child : g->transform()->children()) gather(child->gameObject(), out);
}

struct LiveRead final : detail::ReadContext {
  std::unordered_map<int64_t, Object*> objects;
  bool gathered = false;
  Object* objectOf(int64_t id) override {
    // The walk waits for the first reference looked up, so fields without any cost nothing extra.
    // A LiveRead lasts for one setFields call, and its raw pointers go with it.
    if (!gathered && Runtime::exists()) {
      for (GameObject* root : Runtime::current().roots())
        if (root) gather(root, objects);
      gathered = true;
    }
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
  }
};

}  // namespace

bool isStored(const Component& component) { return codecOf(component) != nullptr; }

std::string storedTypeName(const Component& component) {
  const auto* codec = codecOf(component);
  return codec ? codec->name : std::string();
}

std::vector<FieldInfo> describeComponent(Component& component) {
  const auto* codec = codecOf(component);
  return codec ? codec->describe(component) : std::vector<FieldInfo>{};
}

Json fieldsOf(Component& component) {
  const auto* codec = codecOf(component);
  if (!codec) return Json::object();
  LiveWrite c;
  c.component = codec->name;
  // Must come before write, so that what it prepares is in the JSON.
  codec->beforeStore(component);
  return codec->write(component, c);
}

std::vector<Issue> setFields(Component& component, const Json& fields) {
  std::vector<Issue> issues;
  const auto* codec = codecOf(component);
  if (!codec) return {{"", "", "", "the component stores no fields"}};
  if (!fields.is_object()) return {{"", codec->name, "", "fields are a JSON object"}};
  LiveRead c;
  c.issues = &issues;
  c.component = codec->name;
  codec->read(fields, component, c);
  codec->afterLoad(component);
  return issues;
}

}  // namespace engine::serialize
