/*
 * Builds, copies, searches and tears down the tree of game objects, reporting to the current
 * Runtime, which holds the roots and carries out destruction. An object owns its components, and
 * its place in the tree is kept in its transform's parent and child links. Effective activity is a
 * cached flag, the object's own switch combined with its parent's flag, and it is pushed down the
 * tree when it changes. The searches use that flag to skip whole inactive branches. instantiate
 * works in strict phases: list the template, reserve handles, copy, link, then activate. A table
 * of layer names closes the code.
 */
#include "engine/core/game_object.h"

#include <array>

#include "engine/core/log.h"
#include "engine/core/object_table.h"
#include "engine/core/runtime.h"
#include "engine/core/scratch.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)), transform_(this) {
  kind_ = ObjectKind::GameObject;
  ++Runtime::current().objectCount_;
}

// Copies the object's own settings but neither components nor tree links, which instantiate adds
// afterwards. The copy starts inactive in the hierarchy whatever the source was, because its
// parent is not known yet.
GameObject::GameObject(const GameObject& other)
    : Object(other),
      transform_(other.transform_, this),
      tag_(other.tag_),
      layer_(other.layer_),
      activeSelf_(other.activeSelf_),
      activeInHierarchy_(false) {
  kind_ = ObjectKind::GameObject;
  ++Runtime::current().objectCount_;
}

GameObject::~GameObject() {
  // Cleared explicitly so that components are destroyed while the transform and the other members
  // still exist.
  components_.clear();
  --Runtime::current().objectCount_;
}

GameObject* GameObject::create(std::string name, Transform* parent) {
  auto* o = new GameObject(std::move(name));
  if (parent) {
    o->transform_.parent_ = parent;
    parent->children_.push_back(&o->transform_);
    // A new child takes over its parent's effective state directly, without an activation call to
    // the runtime.
    o->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
  } else {
    Runtime::current().registerRoot(o);
  }
  return o;
}

// Takes ownership of the component. Owner and type are set before the runtime hears of it, so
// componentAttached sees a complete component; an object that is dying no longer announces new
// ones.
void GameObject::attach(Component* c, const detail::ComponentType* type) {
  c->owner_ = this;
  c->type_ = type;
  components_.emplace_back(c);
  if (!dying_) Runtime::current().componentAttached(c);
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // A root has no parent to hold it back, so it counts as having an active one. Under an inactive
  // parent just the own switch changes, and it takes effect once the parent becomes active.
  updateActiveInHierarchy(parentObject() ? parentObject()->activeInHierarchy_ : true);
}

void GameObject::updateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // Descendants depend on this object through activeInHierarchy_ alone, so an unchanged value ends
  // the walk. If a parent turns on while this object's own switch is off, the flag stays false and
  // the branch below is not visited.
  if (now == activeInHierarchy_ || dying_) return;
  activeInHierarchy_ = now;
  Runtime& rt = Runtime::current();
  if (now)
    rt.objectActivated(this);
  else
    rt.objectDeactivated(this);
  // A step above may have changed the hierarchy: walk a copy of the children.
  detail::ScratchList<Transform*> children;
  for (Transform* c : transform_.children()) children.push(c);
  // Passes the member rather than `now`, because the runtime call or an earlier child may have
  // switched this object again in the meantime.
  for (size_t i = 0; i < children.size(); ++i) children[i]->owner_->updateActiveInHierarchy(activeInHierarchy_);
}

// Flags the object and its components but not its children. The searches below stop at a flagged
// object, so its descendants are not reached through it either.
void GameObject::markDestroyRequested() {
  destroyRequested_ = true;
  for (auto& c : components_) c->destroyRequested_ = true;
}

void GameObject::setLayerRecursively(int layer) {
  setLayer(layer);
  for (Transform* c : transform_.children()) c->owner_->setLayerRecursively(layer);
}

// The mark is stored on the root and survivesLoads reads it there, so one marked object keeps its
// whole tree. An object moved under another root follows that root's mark.
void GameObject::markSurvivesLoads() {
  GameObject* root = transform_.root()->owner_;
  root->survivesLoads_ = true;
}

bool GameObject::survivesLoads() const {
  const Transform* t = &transform_;
  while (t->parent()) t = t->parent();
  return t->gameObject()->survivesLoads_;
}

// Returns a separate list of non-owning pointers, so adding or removing components does not
// disturb a loop over it; the pointers last no longer than the components.
std::vector<Component*> GameObject::allComponents() const {
  std::vector<Component*> out;
  out.reserve(components_.size());
  for (auto& c : components_) out.push_back(c.get());
  return out;
}

GameObject* GameObject::find(std::string_view nameOrPath) {
  auto slash = nameOrPath.find('/');
  for (GameObject* root : Runtime::current().roots()) {
    if (!root->activeInHierarchy_ || root->isDestroyRequested()) continue;
    // For "Door/Handle" a root must be called "Door", and "Handle" is then looked up from its
    // transform. If that fails or the hit is inactive, the search goes on, since several roots may
    // share a name.
    if (slash != std::string_view::npos) {
      if (root->name() != nameOrPath.substr(0, slash)) continue;
      Transform* t = root->transform_.find(nameOrPath.substr(slash + 1));
      if (t && t->owner_->activeInHierarchy_) return t->owner_;
      continue;
    }
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      if (!g->activeInHierarchy_ || g->isDestroyRequested()) continue;
      if (g->name() == nameOrPath) return g;
      auto& ch = g->transform_.children();
      // Pushed in reverse so that the first child is popped first, which gives depth-first order
      // with parents before children. The first match in that order wins.
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->owner_);
    }
  }
  return nullptr;
}

// Depth-first, skipping the whole branch under an inactive or flagged object. With firstOnly the
// list doubles as the stop signal, so it must be empty on entry.
static void collectTagged(GameObject* g, std::string_view tag, std::vector<GameObject*>& out, bool firstOnly) {
  if (!g->activeInHierarchy() || g->isDestroyRequested()) return;
  if (g->compareTag(tag)) {
    out.push_back(g);
    if (firstOnly) return;
  }
  for (Transform* c : g->transform()->children()) {
    if (firstOnly && !out.empty()) return;
    collectTagged(c->gameObject(), tag, out, firstOnly);
  }
}

GameObject* GameObject::findWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* root : Runtime::current().roots()) {
    collectTagged(root, tag, out, true);
    if (!out.empty()) return out.front();
  }
  return nullptr;
}

std::vector<GameObject*> GameObject::findAllWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* root : Runtime::current().roots()) collectTagged(root, tag, out, false);
  return out;
}

std::vector<GameObject*> rootObjects() { return Runtime::current().roots(); }

// A null object is ignored. The request goes to the runtime with no delay instead of deleting
// here, so the pointer is not freed by this function itself.
void destroy(Object* object) {
  if (object) Runtime::current().requestDestroy(object, 0);
}

void destroy(Object* object, float delay) {
  if (object) Runtime::current().requestDestroy(object, delay);
}

void destroyImmediate(Object* object) {
  if (!object) return;
  Runtime& rt = Runtime::current();
  if (rt.inComponentStep()) {
    log::error(
        "destroyImmediate('{0}') is refused inside a component step, where it would change the world under "
        "the running frame; use destroy(), which destroys at the end of the frame",
        object->name());
    return;
  }
  rt.destroyNow(object);
}

// ---- instantiate -------------------------------------------------------------------------

namespace detail {

// Numbers are handed out from 0 in the order of the calls, so an index has meaning within one run
// of the program.
uint32_t nextComponentTypeIndex() {
  static uint32_t next = 0;
  return next++;
}

size_t componentIndex(const Component* c) {
  auto comps = c->gameObject()->allComponents();
  for (size_t i = 0; i < comps.size(); ++i)
    if (comps[i] == c) return i;
  return 0;
}

// The counterpart of componentIndex, using the same order; an index past the end gives nullptr.
Component* componentAt(const GameObject* o, size_t index) {
  auto comps = o->allComponents();
  return index < comps.size() ? comps[index] : nullptr;
}

}  // namespace detail

GameObject* instantiate(const GameObject* source, Transform* parent) {
  if (!source) {
    log::error("instantiate: the template is empty");
    return nullptr;
  }
  // Pre-order list of the template hierarchy.
  std::vector<const GameObject*> order;
  // If A has children B and C, and B has D, the order becomes A, B, D, C. Later steps rely on the
  // template root being at index 0 and on parents preceding their children.
  std::vector<const GameObject*> stack{source};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    order.push_back(g);
    auto& ch = g->transform()->children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject());
  }

  // Reserve the copies' handles first, so references between them can be remapped while copying.
  auto& table = detail::objectTable();
  detail::RemapTable remap;
  std::vector<detail::Handle> reserved;
  auto reserve = [&](const Object* o) {
    detail::Handle h = table.reserve();
    // The source's handle generation is the key under which the copying code can find the new
    // handle, so a reference to something inside the template can become one to its copy.
    remap.map[o->handle().generation] = h;
    reserved.push_back(h);
  };
  for (const GameObject* g : order) {
    reserve(g);
    reserve(g->transform());
    for (Component* c : g->allComponents())
      if (c->type_ && c->type_->clone && !c->isDestroyRequested()) reserve(c);
  }

  std::vector<GameObject*> copies;
  copies.reserve(order.size());
  std::vector<std::pair<const GameObject*, GameObject*>> pairs;
  // Remapping is in force from here until it is reset after the component loop. It points at a
  // local, so it must not outlast this call.
  detail::t_remap = &remap;
  for (const GameObject* g : order) {
    GameObject* copy = new GameObject(*g);
    copies.push_back(copy);
    pairs.emplace_back(g, copy);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    for (Component* c : order[i]->allComponents()) {
      // The same two tests as in the reserving pass, so each component cloned here has a handle
      // waiting. One already marked for destruction is left out silently, one without a clone
      // function with a warning.
      if (c->isDestroyRequested()) continue;
      if (!c->type_ || !c->type_->clone) {
        log::warning("instantiate: component {0} on \"{1}\" cannot be copied and was left out",
                     c->type_ ? c->type_->name : std::string_view("?"), order[i]->name());
        continue;
      }
      Component* cc = c->type_->clone(*c);
      cc->owner_ = copies[i];
      cc->type_ = c->type_;
      copies[i]->components_.emplace_back(cc);
    }
  }
  detail::t_remap = nullptr;

  // Link the copies' hierarchy in the template's order.
  auto copyOf = [&](const GameObject* g) -> GameObject* {
    for (auto& [src, dst] : pairs)
      if (src == g) return dst;
    return nullptr;
  };
  // Starts at 1 because the template root's parent is outside the copied set. Siblings come up in
  // template order, so appending keeps the order of children.
  for (size_t i = 1; i < order.size(); ++i) {
    GameObject* p = copyOf(order[i]->parentObject());
    copies[i]->transform_.parent_ = &p->transform_;
    p->transform_.children_.push_back(&copies[i]->transform_);
  }
  // A reserved handle that resolves to no object was not taken up by a copy and goes back to the
  // table.
  for (detail::Handle h : reserved)
    if (!detail::resolve(h)) table.release(h);

  GameObject* root = copies.front();
  root->setName(source->name() + "(Clone)");
  if (parent) {
    root->transform_.parent_ = parent;
    parent->children_.push_back(&root->transform_);
  } else {
    // Without a parent the local values have to describe the full placement, so they come from
    // position(), rotation() and lossyScale(). With a parent the copied local values stay and
    // apply relative to it.
    const Transform* st = source->transform();
    root->transform_.localPosition_ = st->position();
    root->transform_.localRotation_ = st->rotation();
    root->transform_.localScale_ = st->lossyScale();
    Runtime::current().registerRoot(root);
  }
  // The parent link and local values were written straight into the fields above, so the transform
  // has to be told of the change.
  root->transform_.markDirty();

  // Wake the copies together, as a scene load would.
  Runtime::ActivationBatch batch;
  // Parents come first in the list, so a parent's flag is final when its child reads it. The flags
  // are settled for the whole copy before any component is attached. Under an inactive parent
  // every copy stays inactive, and componentAttached is not called for them here.
  for (GameObject* g : copies) {
    GameObject* p = g->parentObject();
    g->activeInHierarchy_ = g->activeSelf_ && (p ? p->activeInHierarchy_ : true);
  }
  for (GameObject* g : copies)
    if (g->activeInHierarchy_)
      for (auto& c : g->components_) Runtime::current().componentAttached(c.get());
  return root;
}

// Placement is applied after the other overload has returned, and so after the copies' components
// were attached. A null template passes through as nullptr.
GameObject* instantiate(const GameObject* source, Vec3 position, Quat rotation, Transform* parent) {
  GameObject* copy = instantiate(source, parent);
  if (copy) copy->transform()->setPositionAndRotation(position, rotation);
  return copy;
}

// ---- layers ------------------------------------------------------------------------------

namespace layers {
namespace {
// Built on first use, so layer names can be used during static initialisation elsewhere. Slots
// without a name hold empty strings.
std::array<std::string, kLayerCount>& table() {
  static std::array<std::string, kLayerCount> names = [] {
    std::array<std::string, kLayerCount> n;
    n[0] = "Default";
    n[5] = "UI";
    return n;
  }();
  return names;
}
}  // namespace

// The mask folds any number into 0 to 31: 33 reads slot 1 and -1 reads slot 31.
const std::string& name(int layer) { return table()[size_t(layer & 31)]; }
void setName(int layer, std::string name) { table()[size_t(layer & 31)] = std::move(name); }
int byName(std::string_view name) {
  // An empty name would otherwise match the first unnamed slot. When two layers share a name, the
  // lower number is returned.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (table()[size_t(i)] == name) return i;
  return -1;
}
// Unknown names add no bit. With the starting names, "Default" and "UI" set bits 0 and 5, giving 1
// + 32 = 33.
uint32_t mask(std::initializer_list<std::string_view> names) {
  uint32_t m = 0;
  for (auto n : names) {
    int l = byName(n);
    if (l >= 0) m |= 1u << (l & 31);
  }
  return m;
}
}  // namespace layers

}  // namespace engine
