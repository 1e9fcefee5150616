/*
 * Turns a hierarchy of game objects into a JSON document and builds one from it, with a registry
 * of component codecs doing the fields. save collects the objects, gives out ids, runs every
 * beforeStore and only then writes, so references can be stored as ids. load first checks the
 * whole document's shape, then creates objects and components in document order, reads the fields
 * once all ids are known, runs afterLoad and last switches inactive objects off. Shape errors
 * refuse the document, while smaller mismatches are collected as issues and loading goes on.
 */
#include "engine/serialize/serialize.h"

#include <unordered_set>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine::serialize {

// Object Arm, component engine::Light and field color give "Arm: engine::Light.color: message".
// With no component the field follows a colon instead, as in "Arm: layer: message", and an empty
// object reads "(root)".
std::string Issue::text() const {
  std::string out = object.empty() ? std::string("(root)") : object;
  if (!component.empty()) out += ": " + component;
  if (!field.empty()) out += (component.empty() ? ": " : ".") + field;
  return out + ": " + message;
}

namespace detail {

std::vector<std::string> splitNames(std::string_view list) { return types::detail::splitNames(list); }

// Adds the context's current object, component and field path, so these must be up to date before
// a read or write begins. With no issue list set, the message is dropped.
void Context::report(std::string message) {
  if (issues) issues->push_back({object, component, fieldPath(), std::move(message)});
}

std::string Context::fieldPath() const {
  std::string out;
  for (const auto& p : path) out += p;
  return out;
}

const char* kindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "true/false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::string:
      return "a text";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::object:
      return "an object";
    default:
      return "something else";
  }
}

// Decodes one code point per round. The lead byte gives the number n of bytes that follow and the
// first bits: C3 A9 has n = 1, starts with cp = 3 and ends as 3 * 64 + 0x29 = 0xE9. A stray
// continuation byte or an impossible lead byte fails; empty text passes.
bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint32_t cp = 0;
    if ((b >> 5) == 6) {
      n = 1, cp = b & 0x1F;
    } else if ((b >> 4) == 14) {
      n = 2, cp = b & 0x0F;
    } else if ((b >> 3) == 30) {
      n = 3, cp = b & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence is at i + n, so a text cut off in the middle fails here,
    // before s[i + k] could read past the end.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string hexBytes(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reverses hexBytes and also takes upper case: "4A" becomes 4 * 16 + 10 = 74. An odd length or a
// character that is no hex digit returns false and leaves out as it was, since the bytes are
// gathered in a local string first.
bool unhexBytes(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  out = std::move(bytes);
  return true;
}

namespace {
// A function-local static is built on first use, so codecs can be added during static
// initialization in whatever order the source files run. The lookups hand out pointers into this
// vector; adding a codec may move its elements and leave those pointers dangling.
std::vector<ComponentCodec>& codecs() {
  static std::vector<ComponentCodec> all;
  return all;
}
const ComponentCodec* codecNamed(std::string_view name) {
  for (const auto& c : codecs())
    if (c.name == name) return &c;
  return nullptr;
}
}  // namespace

// Matches the exact type, so a class derived from a registered one needs a codec of its own. Null
// when there is none.
const ComponentCodec* findCodec(std::type_index type) {
  for (const auto& c : codecs())
    if (c.type == type) return &c;
  return nullptr;
}

// The first codec for a type stays and later ones are ignored; the result is true in both cases.
bool addComponentCodec(ComponentCodec codec) {
  if (!findCodec(codec.type)) codecs().push_back(std::move(codec));
  return true;
}

}  // namespace detail

namespace {

using detail::ComponentCodec;

std::string childPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Pose values through the field writer, so non-finite numbers keep their text form.
template <class T>
Json poseJson(T value) {
  detail::WriteContext none;
  return detail::write(value, none);
}

// ---- saving ------------------------------------------------------------------------------

struct SaveContext final : detail::WriteContext {
  std::unordered_map<const Object*, int64_t> ids;
  // Returns 0 when the target is not part of this save. Real ids start at 1, so the two cannot be
  // confused. A Transform counts as its GameObject.
  int64_t idOf(const Object* o) override {
    if (o->kind() == ObjectKind::Transform) o = static_cast<const Transform*>(o)->gameObject();
    auto it = ids.find(o);
    return it == ids.end() ? 0 : it->second;
  }
};

// Lists parents before their children. A child being destroyed is left out with everything below
// it; the root itself is taken without that test.
void collect(GameObject* o, std::vector<GameObject*>& order) {
  order.push_back(o);
  for (Transform* child : o->transform()->children())
    if (!child->gameObject()->isDestroyRequested()) collect(child->gameObject(), order);
}

// Each at() here needs an id given out by save, so the skips for destroy-requested objects and
// components and for classes without a codec must stay the same as in collect and save, or at()
// throws.
Json saveObject(GameObject* o, const std::string& path, SaveContext& c) {
  Json node = Json::object();
  node["id"] = c.ids.at(o);
  node["name"] = o->name();
  node["active"] = o->activeSelf();
  node["tag"] = o->tag();
  node["layer"] = o->layer();
  const Transform* t = o->transform();
  node["position"] = poseJson(t->localPosition());
  node["rotation"] = poseJson(t->localRotation());
  node["scale"] = poseJson(t->localScale());
  c.object = path;
  Json components = Json::array();
  for (Component* comp : o->allComponents()) {
    if (comp->isDestroyRequested()) continue;
    const ComponentCodec* codec = detail::findCodec(std::type_index(typeid(*comp)));
    if (!codec) continue;  // reported when the ids were given out
    c.component = codec->name;
    Json entry = Json::object();
    entry["type"] = codec->name;
    entry["id"] = c.ids.at(comp);
    entry["enabled"] = comp->enabled();
    entry["fields"] = codec->write(*comp, c);
    components.push_back(std::move(entry));
  }
  c.component.clear();
  node["components"] = std::move(components);
  Json children = Json::array();
  for (Transform* child : t->children()) {
    GameObject* g = child->gameObject();
    if (!g->isDestroyRequested()) children.push_back(saveObject(g, childPath(path, g->name()), c));
  }
  node["children"] = std::move(children);
  return node;
}

// ---- loading -----------------------------------------------------------------------------

constexpr int kMaxDepth = 256;
constexpr const char* kDefaultName = "GameObject";

// Points into the checked document, which must therefore outlive the node list.
struct NodeView {
  const Json* json;
  int parent;  // index into the node list, -1 for the root
  std::string path;
};

// Drops the bracketed tag the JSON library puts before its messages: "[x.101] parse error" becomes
// "parse error". Text that does not start with such a tag is returned whole.
std::string stripPrefix(const char* what) {
  std::string s = what;
  if (!s.empty() && s[0] == '[') {
    auto close = s.find("] ");
    if (close != std::string::npos) s = s.substr(close + 2);
  }
  return s;
}

// Checks the tree's shape (objects, their component and child lists, types and ids) so a damaged
// document is refused before anything is built; fills the pre-order node list.
std::string checkShape(const Json& doc, std::vector<NodeView>& nodes) {
  if (!doc.is_object()) return "the document is not a JSON object";
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_string() || *format != kFormat)
    return "the document is not a hierarchy document (\"format\" is not \"" + std::string(kFormat) + "\")";
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer()) return "the document has no integer \"version\"";
  const auto v = version->get<int64_t>();
  if (v > kVersion)
    return "document version " + std::to_string(v) + " is newer than this build reads (" + std::to_string(kVersion) +
           ")";
  if (v != kVersion) return "document version " + std::to_string(v) + " is not supported";
  auto root = doc.find("root");
  if (root == doc.end() || !root->is_object()) return "the document has no \"root\" object";

  std::unordered_set<int64_t> ids;
  // Ids are optional, but those given must be positive and differ across the whole document.
  // Objects and components share one set, so an object 3 and a component 3 clash.
  auto checkId = [&](const Json& owner, const std::string& where) -> std::string {
    auto id = owner.find("id");
    if (id == owner.end()) return {};
    if (!id->is_number_integer() || id->get<int64_t>() <= 0) return where + ": \"id\" is not a positive integer";
    if (!ids.insert(id->get<int64_t>()).second) return where + ": id " + id->dump() + " is used twice";
    return {};
  };
  struct Pending {
    const Json* json;
    int parent;
    int depth;
    std::string path;
  };
  // An explicit stack instead of recursion, so a document nested too deeply reaches the depth test
  // rather than exhausting the call stack.
  std::vector<Pending> stack{{&*root, -1, 0, ""}};
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    const Json& node = *p.json;
    if (!node.is_object()) return "object under \"" + p.path + "\" is not a JSON object";
    auto name = node.find("name");
    if (name != node.end() && !name->is_string()) return "object under \"" + p.path + "\": \"name\" is not a text";
    const std::string own = name != node.end() ? name->get<std::string>() : std::string(kDefaultName);
    const std::string path = p.parent < 0 ? own : childPath(p.path, own);
    // The root has depth 0, so 256 levels below it pass and the 257th is refused.
    if (p.depth > kMaxDepth) return "\"" + path + "\": the hierarchy is deeper than " + std::to_string(kMaxDepth);
    if (auto e = checkId(node, "\"" + path + "\""); !e.empty()) return e;
    if (auto comps = node.find("components"); comps != node.end()) {
      if (!comps->is_array()) return "\"" + path + "\": \"components\" is not a list";
      for (size_t i = 0; i < comps->size(); ++i) {
        const Json& c = (*comps)[i];
        const std::string where = "\"" + path + "\" component " + std::to_string(i);
        if (!c.is_object()) return where + " is not a JSON object";
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) return where + " has no \"type\" text";
        if (auto f = c.find("fields"); f != c.end() && !f->is_object()) return where + ": \"fields\" is not an object";
        if (auto e = checkId(c, where); !e.empty()) return e;
      }
    }
    // The position this node is about to take, which its children keep as their parent. A parent
    // thus always has a smaller index than its children, and load can look it up in made.
    const int index = int(nodes.size());
    nodes.push_back({&node, p.parent, path});
    if (auto children = node.find("children"); children != node.end()) {
      if (!children->is_array()) return "\"" + path + "\": \"children\" is not a list";
      // Pushed last to first, because the stack hands back the latest entry first. For children A
      // and B, B goes in before A, so A and its whole subtree are listed before B.
      for (size_t i = children->size(); i-- > 0;) stack.push_back({&(*children)[i], index, p.depth + 1, path});
    }
  }
  return {};
}

struct LoadContext final : detail::ReadContext {
  std::unordered_map<int64_t, Ref<Object>> objects;
  Object* objectOf(int64_t id) override {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second.get();
  }
};

// Reads a value key of an object (activity, tag, layer, pose); a mismatch is skipped.
template <class T>
void readKey(const Json& node, const char* key, T& value, LoadContext& c) {
  auto it = node.find(key);
  if (it == node.end()) return;
  detail::PathPiece piece(c, key);
  detail::read(*it, value, c);
}

}  // namespace

Json save(GameObject* root, std::vector<Issue>* issues) {
  SaveContext c;
  std::vector<Issue> local;
  // A local list stands in when the caller wants no issues, so c.issues can be used below without
  // a null test.
  c.issues = issues ? issues : &local;
  std::vector<GameObject*> order;
  collect(root, order);
  // Ids in pre-order, each object followed by its components; the same hierarchy always gets
  // the same ids.
  int64_t next = 1;
  std::vector<std::pair<Component*, const ComponentCodec*>> stored;
  std::vector<std::string> paths;
  for (GameObject* o : order) {
    // A root with two stored components and one child gets 1, its components 2 and 3, and the
    // child 4. A component without a codec uses up no id.
    c.ids[o] = next++;
    for (Component* comp : o->allComponents()) {
      if (comp->isDestroyRequested()) continue;
      if (const ComponentCodec* codec = detail::findCodec(std::type_index(typeid(*comp)))) {
        c.ids[comp] = next++;
        stored.emplace_back(comp, codec);
      } else {
        c.issues->push_back({"", std::string(comp->componentType() ? comp->componentType()->name : "?"), "",
                             "not stored: the class declares no stored fields"});
      }
    }
  }
  // Every component hears before-store before any is written, so one may prepare what another refers to.
  for (auto& [comp, codec] : stored) codec->beforeStore(*comp);
  Json doc = Json::object();
  doc["format"] = kFormat;
  doc["version"] = kVersion;
  doc["root"] = saveObject(root, root->name(), c);
  return doc;
}

std::string saveText(GameObject* root, std::vector<Issue>* issues) {  // Names that are not UTF-8 cannot be JSON text;
                                                                      // they are stored with replacement characters.
  return save(root, issues).dump(2, ' ', false, Json::error_handler_t::replace);
}

LoadResult load(std::string_view text, Transform* parent) {
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error{"not a JSON document: " + stripPrefix(e.what())};
  }
  return load(doc, parent);
}

LoadResult load(const Json& doc, Transform* parent) {
  Loaded result;
  std::vector<NodeView> nodes;
  if (std::string refused = checkShape(doc, nodes); !refused.empty()) return Error{std::move(refused)};

  LoadContext c;
  c.issues = &result.issues;
  std::vector<GameObject*> made;
  struct Made {
    Component* component;
    const ComponentCodec* codec;
    const Json* fields;
    size_t node;
  };
  std::vector<Made> components;
  std::vector<bool> active(nodes.size(), true);
  {
    // Every field is read before any component wakes, as a scene load would.
    Runtime::ActivationBatch batch;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const Json& node = *nodes[i].json;
      c.object = nodes[i].path;
      c.component.clear();
      std::string name = node.value("name", std::string(kDefaultName));
      // The node list has parents first, so the parent is already in made. Only the document's
      // root hangs under the caller's parent.
      Transform* under = nodes[i].parent < 0 ? parent : made[size_t(nodes[i].parent)]->transform();
      GameObject* o = GameObject::create(std::move(name), under);
      made.push_back(o);
      if (auto id = node.find("id"); id != node.end()) c.objects[id->get<int64_t>()] = o;

      for (auto it = node.begin(); it != node.end(); ++it) {
        static const char* known[] = {"id",       "name",     "active", "tag",        "layer",
                                      "position", "rotation", "scale",  "components", "children"};
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) {
          detail::PathPiece piece(c, it.key());
          c.report("unknown key");
        }
      }
      bool activeSelf = true;
      readKey(node, "active", activeSelf, c);
      active[i] = activeSelf;
      std::string tag = o->tag();
      readKey(node, "tag", tag, c);
      o->setTag(tag);
      int layer = 0;
      readKey(node, "layer", layer, c);
      // A layer out of range is reported and replaced by 0; the object is still loaded.
      if (layer < 0 || layer >= kLayerCount) {
        detail::PathPiece piece(c, "layer");
        c.report("layer " + std::to_string(layer) + " is outside 0..31");
        layer = 0;
      }
      o->setLayer(layer);
      Vec3 position{0}, scale{1};
      Quat rotation{1, 0, 0, 0};
      readKey(node, "position", position, c);
      readKey(node, "rotation", rotation, c);
      readKey(node, "scale", scale, c);
      o->transform()->setLocalPosition(position);
      o->transform()->setLocalRotation(rotation);
      o->transform()->setLocalScale(scale);

      if (auto comps = node.find("components"); comps != node.end()) {
        for (const Json& entry : *comps) {
          const std::string& type = entry["type"].get_ref<const std::string&>();
          const ComponentCodec* codec = detail::codecNamed(type);
          c.component = type;
          // The id of a skipped entry never enters c.objects, so objectOf gives null for
          // references to it.
          if (!codec) {
            c.report("unknown component type, skipped");
            continue;
          }
          Component* comp = codec->add(*o);
          if (auto id = entry.find("id"); id != entry.end()) c.objects[id->get<int64_t>()] = comp;
          bool enabled = true;
          readKey(entry, "enabled", enabled, c);
          comp->setEnabled(enabled);
          for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "type" && it.key() != "id" && it.key() != "enabled" && it.key() != "fields") {
              detail::PathPiece piece(c, it.key());
              c.report("unknown key");
            }
          auto fields = entry.find("fields");
          components.push_back({comp, codec, fields == entry.end() ? nullptr : &*fields, i});
        }
      }
    }
    // Fields after every object exists, so references anywhere in the document resolve.
    for (auto& m : components) {
      c.object = nodes[m.node].path;
      c.component = m.codec->name;
      if (m.fields) m.codec->read(*m.fields, *m.component, c);
    }
    // A separate pass, so that afterLoad finds the fields of all the other components already
    // read. It also runs for entries that had no fields.
    for (auto& m : components) m.codec->afterLoad(*m.component);
    // Goes from the last node to the first, so children are switched off before their parents, and
    // still inside the activation batch.
    for (size_t i = made.size(); i-- > 0;)
      if (!active[i]) made[i]->setActive(false);
  }
  // checkShape accepts a document only after listing its root, so made has at least one element
  // and the first is the root.
  result.root = made.front();
  for (const Issue& issue : result.issues) log::warning("load: {0}", issue.text());
  return result;
}

}  // namespace engine::serialize
