/*
 * Feeds pointer samples to widget handlers and walks the active canvases for both hit testing and
 * drawing. At the start of a frame process() matches each sample to a stored pointer by id and
 * runs pressed, moved and released on it as needed. The targets found at the press are kept until
 * the release, so a gesture stays with the objects it began on. Raycasts and collectQuads share
 * one parents-first walk, which makes hit order the reverse of draw order.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace engine::ui {

EventSystem& eventSystem() { return Runtime::current().service<EventSystem>(); }
bool isPointerOverUi() { return eventSystem().isPointerOverUi(); }
bool isPointerOverUi(int pointerId) { return eventSystem().isPointerOverUi(pointerId); }
// Answers false when the runtime has no EventSystem.
bool isPointerOverControl() {
  const auto* events = Runtime::current().findService<EventSystem>();
  return events && events->isPointerOverControl();
}
void buildDrawList(render::UiDrawList& list) { eventSystem().buildDrawList(list); }

void EventSystem::addCanvas(Canvas* canvas) {
  for (auto& c : canvases_)
    if (c.get() == canvas) return;
  canvases_.push_back(canvas);
}

void EventSystem::removeCanvas(Canvas* canvas) {
  // Empty references are swept out along with the canvas asked for.
  std::erase_if(canvases_, [canvas](const Ref<Canvas>& c) { return c.empty() || c.get() == canvas; });
}

const std::vector<Canvas*>& EventSystem::sortedCanvases() const {
  // Kept between calls so a frame lists its canvases without allocating; a walk never sorts
  // again while it runs, so the list stays put under it.
  std::vector<Canvas*>& out = sortedScratch_;
  out.clear();
  for (auto& c : canvases_)
    if (Canvas* canvas = c.get(); canvas && canvas->isActiveAndEnabled()) {
      // A canvas inside another canvas's hierarchy is drawn as part of it.
      GameObject* parent = canvas->gameObject()->parentObject();
      // Both conditions matter: a canvas whose parent has no RectTransform stays a root of its
      // own, even with another canvas further up.
      if (parent && parent->component<RectTransform>() && parent->componentInParent<Canvas>()) continue;
      out.push_back(canvas);
    }
  // Insertion sort: stable, allocates nothing, and there are only a few canvases.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t j = i; j > 0 && out[j]->sortOrder() < out[j - 1]->sortOrder(); --j) std::swap(out[j], out[j - 1]);
  return out;
}

namespace {

// What an object inherits from its ancestors. walk() takes it by value, so a change made for one
// object reaches its subtree but not its siblings.
struct WalkState {
  float alpha = 1;
  bool blocks = true;
  LocalToScreen press;  // only the press scale part is used here
};

template <class Visit>
void walk(GameObject* o, WalkState state, Visit& visit) {
  if (!o->activeInHierarchy()) return;
  o->forEachComponent<CanvasGroup>([&](CanvasGroup* g) {
    if (!g->enabled()) return;
    // The reset must come before this group's own values are applied. With 0.5 from above and 0.8
    // here the result is 0.4, or 0.8 when parents are ignored.
    if (g->ignoreParentGroups) {
      state.alpha = 1;
      state.blocks = true;
    }
    state.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    state.blocks = state.blocks && g->blocksRaycasts;
  });
  if (Selectable* s = o->component<Selectable>(); s && s->isPressed() && s->pressScale != 1) {
    if (RectTransform* rt = o->component<RectTransform>()) {
      auto corners = rt->worldCorners();
      // Scaling by k about the (already pressed-in) centre m, after the scalings above:
      // k (a p + t) + m (1 - k).
      Vec2 m = ((corners[0] + corners[2]) * 0.5f) * state.press.visualScale + state.press.visualOffset;
      float k = s->pressScale;
      // m was worked out with the old scale and offset, so it has to be computed before these two
      // change. From scale 1 and offset 0, with the centre at 100 and k = 0.9, the offset becomes
      // 10 and the centre stays put: 100 * 0.9 + 10 = 100.
      state.press.visualScale *= k;
      state.press.visualOffset = state.press.visualOffset * k + m * (1 - k);
    }
  }
  visit(o, state);
  for (Transform* child : o->transform()->children()) walk(child->gameObject(), state, visit);
}

}  // namespace

template <class F>
void EventSystem::walkCanvas(Canvas* canvas, F&& visit) const {
  LayoutPass pass;  // nothing below changes a rectangle
  canvas->refresh();
  WalkState state;
  // The walk starts at the canvas, so groups on objects above it are folded in here; groups on the
  // canvas object itself are applied by walk().
  GroupState above = groupStateOf(canvas->gameObject()->parentObject());
  if (canvas->gameObject()->parentObject()) {
    state.alpha = above.alpha;
    state.blocks = above.blocksRaycasts;
  }
  walk(canvas->gameObject(), state, visit);
}

// Every enabled raycast target under the point, topmost first.
std::vector<Graphic*> EventSystem::raycastAll(Vec2 point) const {
  std::vector<Graphic*> hits;
  for (Canvas* canvas : sortedCanvases()) {
    auto visit = [&](GameObject* o, const WalkState& state) {
      // Skips only this object's graphics. The walk still goes on to its children, because a group
      // further down with ignoreParentGroups can turn blocking back on.
      if (!state.blocks) return;
      o->forEachComponent<Graphic>([&](Graphic* g) {
        if (g->enabled() && g->raycastTarget)
          if (RectTransform* rt = g->rectTransform(); rt && rt->containsScreenPoint(point)) hits.push_back(g);
      });
    };
    walkCanvas(canvas, visit);
  }
  std::reverse(hits.begin(), hits.end());  // last drawn is on top
  return hits;
}

Graphic* EventSystem::raycast(Vec2 point) const {
  auto hits = raycastAll(point);
  return hits.empty() ? nullptr : hits.front();
}

// Tests the position stored from the pointer's last sample. process() refills presentPointers_ as
// it goes, so a handler that asks during it sees only the pointers handled so far in that frame.
bool EventSystem::isPointerOverUi(int pointerId) const {
  for (const Pointer& p : pointers_)
    if (p.id == pointerId &&
        std::find(presentPointers_.begin(), presentPointers_.end(), p.id) != presentPointers_.end())
      return raycast(p.position) != nullptr;
  return false;
}

bool EventSystem::isPointerOverUi() const {
  for (int id : presentPointers_)
    if (isPointerOverUi(id)) return true;
  return false;
}

// Only the topmost graphic under each pointer counts, then its ancestors are searched for an
// enabled Selectable. A plain panel is therefore over the UI but not over a control, and it hides
// a button drawn beneath it.
bool EventSystem::isPointerOverControl() const {
  for (const Pointer& p : pointers_) {
    if (std::find(presentPointers_.begin(), presentPointers_.end(), p.id) == presentPointers_.end()) continue;
    Graphic* hit = raycast(p.position);
    for (GameObject* o = hit ? hit->gameObject() : nullptr; o; o = o->parentObject())
      if (Selectable* s = o->component<Selectable>(); s && s->enabled()) return true;
  }
  return false;
}

namespace {

// The first enabled component implementing H on `o` or its ancestors.
template <class H>
H* handlerFor(GameObject* o, GameObject** owner = nullptr) {
  for (; o; o = o->parentObject()) {
    if (!o->activeInHierarchy()) continue;
    for (Component* c : o->allComponents()) {
      if (!c->enabled() || c->isDestroyRequested()) continue;
      // The cast goes sideways from Component to a handler interface the concrete class may also
      // implement. `owner` is written only on success, so a caller's null stays null when nothing
      // is found.
      if (auto* h = dynamic_cast<H*>(c)) {
        if (owner) *owner = o;
        return h;
      }
    }
  }
  return nullptr;
}

// Looks at `o` alone and never climbs. Later events of a gesture use it to find the handler
// afresh, so a target destroyed, deactivated or disabled since the press is passed over rather
// than replaced by a parent.
template <class H>
H* handlerOn(GameObject* o) {
  if (!o || !o->activeInHierarchy()) return nullptr;
  for (Component* c : o->allComponents())
    if (c->enabled() && !c->isDestroyRequested())
      if (auto* h = dynamic_cast<H*>(c)) return h;
  return nullptr;
}

}  // namespace

EventSystem::Pointer* EventSystem::findPointer(int id) {
  for (Pointer& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

// The down, click and drag targets are looked up separately and may be different objects: a press
// can click a button while an ancestor takes the drag. All are stored before onPointerDown runs,
// so they do not depend on what that handler changes.
void EventSystem::pressed(Pointer& p) {
  p.down = true;
  p.dragging = false;
  p.pressPosition = p.position;
  Graphic* hit = raycast(p.position);
  GameObject* hitObject = hit ? hit->gameObject() : nullptr;
  p.pressHit = hitObject;
  GameObject* downObject = nullptr;
  GameObject* clickObject = nullptr;
  GameObject* dragObject = nullptr;
  PointerDownHandler* down = hitObject ? handlerFor<PointerDownHandler>(hitObject, &downObject) : nullptr;
  if (hitObject) handlerFor<PointerClickHandler>(hitObject, &clickObject);
  if (hitObject) handlerFor<DragHandler>(hitObject, &dragObject);
  p.downTarget = downObject;
  p.clickTarget = clickObject;
  p.dragTarget = dragObject;
  PointerEvent e{p.id, p.position, p.pressPosition, Vec2(0), hitObject};
  if (down) down->onPointerDown(e);
}

void EventSystem::moved(Pointer& p, Vec2 delta) {
  if (!p.down || !p.dragTarget) return;
  PointerEvent e{p.id, p.position, p.pressPosition, delta, p.pressHit.get()};
  // The distance is measured from the press point, not summed per frame: with a threshold of 10,
  // steps of 4 in one direction start the drag on the third, at 12. That same step also gets an
  // onDrag, whose delta covers only the latest move.
  if (!p.dragging && glm::length(p.position - p.pressPosition) >= dragThreshold) {
    p.dragging = true;
    if (auto* h = handlerOn<DragHandler>(p.dragTarget.get())) h->onBeginDrag(e);
  }
  if (p.dragging)
    if (auto* h = handlerOn<DragHandler>(p.dragTarget.get())) h->onDrag(e);
}

// Handlers run in the order up, end of drag, click; the targets are cleared only afterwards
// because each step reads them.
void EventSystem::released(Pointer& p) {
  PointerEvent e{p.id, p.position, p.pressPosition, Vec2(0), p.pressHit.get()};
  p.down = false;
  if (auto* h = handlerOn<PointerUpHandler>(p.downTarget.get())) h->onPointerUp(e);
  bool wasDragging = p.dragging;
  if (wasDragging)
    if (auto* h = handlerOn<DragHandler>(p.dragTarget.get())) h->onEndDrag(e);
  p.dragging = false;
  // A click needs the release over the handler that took the press; a drag handled by that same
  // object (a slider) is not also a click.
  if (GameObject* target = p.clickTarget.get()) {
    // Cast again after the up and end-drag handlers, so it sees what they changed. The graphic hit
    // may differ from the pressed one as long as both lead to the same click handler object.
    Graphic* hit = raycast(p.position);
    GameObject* releaseClick = nullptr;
    if (hit) handlerFor<PointerClickHandler>(hit->gameObject(), &releaseClick);
    bool draggedIt = wasDragging && p.dragTarget.get() == target;
    if (releaseClick == target && !draggedIt)
      if (auto* h = handlerOn<PointerClickHandler>(target)) h->onPointerClick(e);
  }
  p.pressHit.reset();
  p.downTarget.reset();
  p.clickTarget.reset();
  p.dragTarget.reset();
}

void EventSystem::process(const std::vector<PointerSample>& samples) {
  presentPointers_.clear();
  for (const PointerSample& s : samples) {
    // Dropped before the pointer is marked present, so a pressed pointer whose position turns
    // non-finite is released below like one that vanished.
    if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y)) continue;
    presentPointers_.push_back(s.id);
    Pointer* p = findPointer(s.id);
    if (!p) {
      pointers_.push_back({});
      p = &pointers_.back();
      p->id = s.id;
      // Starting at the sample's own position makes the first delta zero.
      p->position = s.position;
    }
    Vec2 delta = s.position - p->position;
    p->position = s.position;
    // A press and a release in one frame (a very quick tap) still makes a click.
    if (s.pressed && !p->down) pressed(*findPointer(s.id));
    if (Pointer* q = findPointer(s.id); q && (s.held || s.released) && delta != Vec2(0)) moved(*q, delta);
    // A sample that is neither held nor pressed also ends a press, which covers a release that was
    // never reported.
    if (Pointer* q = findPointer(s.id); q && q->down && (s.released || (!s.held && !s.pressed))) released(*q);
  }
  // A pointer that vanished while down (a lost touch) is released where it was last seen.
  for (Pointer& p : pointers_)
    if (p.down && std::find(presentPointers_.begin(), presentPointers_.end(), p.id) == presentPointers_.end())
      released(p);
  // Must follow the loop above, which clears `down` on vanished pointers so that they are dropped
  // here too. Hovering pointers stay, keeping the position the next delta is measured from.
  std::erase_if(pointers_, [&](const Pointer& p) {
    return !p.down && std::find(presentPointers_.begin(), presentPointers_.end(), p.id) == presentPointers_.end();
  });
}

void EventSystem::collectQuads(QuadSink& sink) {
  for (Canvas* canvas : sortedCanvases()) {
    // The walk goes parents first, so laying out each object on its own keeps every chain synced.
    auto visit = [&](GameObject* o, const auto& state) {
      RectTransform* rt = o->component<RectTransform>();
      // Draws nothing for this object, but its children are still visited.
      if (!rt) return;
      rt->syncSelf();
      o->forEachComponent<Graphic>([&](Graphic* g) {
        if (!g->enabled()) return;
        // The press scaling comes down from the ancestors, while the matrix is the object's own.
        LocalToScreen toScreen = state.press;
        toScreen.matrix = o->transform()->localToWorldMatrix();
        g->populate(sink, toScreen, state.alpha);
      });
    };
    walkCanvas(canvas, visit);
  }
}

// An empty function goes back to the samples of inputPointerSamples().
void EventSystem::setPointerSource(std::function<std::vector<PointerSample>()> source) { source_ = std::move(source); }

std::vector<PointerSample> inputPointerSamples();  // input.cpp

void EventSystem::onFrameBegin() { process(source_ ? source_() : inputPointerSamples()); }

}  // namespace engine::ui
