/*
 * Computes UI rectangles from anchors, pivot and size, and keeps each object's Transform in step
 * with them. Sizes flow down from a root canvas, which takes its size from the screen, and
 * positions are written by syncSelf, parents first when syncTransform drives it. The transform may
 * also be moved from outside, and such moves are folded back into the anchored position. World x
 * and y are screen pixels below a root canvas, which is what hit testing relies on. While a
 * LayoutPass is alive, computed rectangles are stored and reused.
 */
#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/serialize/serialize.h"
#include "engine/ui/ui.h"

namespace engine::ui {

CRANKSET_REGISTER_ENUM(CanvasScaler::Mode, ConstantPixelSize, ScaleWithScreenSize, Expand);
CRANKSET_STORED_COMPONENT(RectTransform);
CRANKSET_STORED_COMPONENT(Canvas);
CRANKSET_STORED_COMPONENT(CanvasScaler);
CRANKSET_STORED_COMPONENT(CanvasGroup);

namespace {
// Differences below this are float noise from matrix round trips, not a move by someone else.
constexpr float kMoveEpsilon = 1e-4f;

bool moved(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) > kMoveEpsilon || std::abs(a.y - b.y) > kMoveEpsilon; }

// A canvas counts as root only when its parent has no RectTransform. A nested canvas gives null
// here and is laid out like an ordinary rectangle.
Canvas* rootCanvasOn(const GameObject* o) {
  Canvas* c = o->component<Canvas>();
  if (!c) return nullptr;
  GameObject* parent = o->parentObject();
  return parent && parent->component<RectTransform>() ? nullptr : c;
}
}  // namespace

RectTransform* RectTransform::parentRect() const {
  GameObject* parent = gameObject()->parentObject();
  return parent ? parent->component<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const { return gameObject()->componentInParent<Canvas>(true); }

namespace {
uint64_t g_passStamp = 0;  // of the pass alive, 0 when none
uint64_t g_lastStamp = 0;  // stamps are never reused
}  // namespace

// Only the outermost pass sets and clears the stamp. A nested one joins it, so rectangles already
// stored stay usable and the inner destructor does not end the outer pass.
LayoutPass::LayoutPass() : outermost_(g_passStamp == 0) {
  if (outermost_) g_passStamp = ++g_lastStamp;
}
LayoutPass::~LayoutPass() {
  if (outermost_) g_passStamp = 0;
}
uint64_t LayoutPass::current() { return g_passStamp; }

// Within a pass the first call computes and later calls return the stored copy. Since stamps are
// not reused, a copy from an earlier pass cannot match.
Rect RectTransform::rect() const {
  if (g_passStamp == 0) return computeRect();
  if (passStamp_ != g_passStamp) {
    passRect_ = computeRect();
    passStamp_ = g_passStamp;
  }
  return passRect_;
}

// The rectangle is in local space with the pivot at the origin. In a parent 400 wide, anchors 0 to
// 1 and a size delta of -20 give a width of 380, which with pivot 0.5 runs from -190 to 190.
// Without a parent rectangle the size delta is the size itself.
Rect RectTransform::computeRect() const {
  Vec2 size = sizeDelta_;
  if (Canvas* c = rootCanvasOn(gameObject())) {
    size = c->size();
  } else if (RectTransform* parent = parentRect()) {
    Rect p = parent->rect();
    size += Vec2(p.width, p.height) * (anchorMax_ - anchorMin_);
  }
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// The point in the parent's space that anchoredPosition is measured from: the pivot's share of the
// way between the two anchors. Anchors 0.25 and 0.75 with pivot 0.5 give the parent's middle.
Vec2 RectTransform::anchorReference() const {
  RectTransform* parent = parentRect();
  if (!parent) return Vec2(0);
  Rect p = parent->rect();
  Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  return Vec2(p.x, p.y) + Vec2(p.width, p.height) * anchor;
}

void RectTransform::syncSelf() const {
  if (rootCanvasOn(gameObject())) {
    rootCanvasOn(gameObject())->refresh();
    return;
  }
  if (!parentRect()) return;  // a free root keeps its own transform
  Transform* t = transform();
  Vec3 local = t->localPosition();
  // Someone moved the transform itself (a local-position tween): keep that move.
  if (written_ && moved(Vec2(local), lastWritten_)) anchoredPosition_ += Vec2(local) - lastWritten_;
  // If the last written x was 10 and a tween made it 15, the anchored position has just grown by
  // 5. Without that step this write would undo the tween.
  Vec2 wanted = anchorReference() + anchoredPosition_;
  if (moved(Vec2(local), wanted) || !written_) t->setLocalPosition(Vec3(wanted, local.z));
  lastWritten_ = wanted;
  written_ = true;
}

void RectTransform::syncTransform() const {
  // Parents first: a child's place depends on its parent's rectangle only, but its world
  // matrix depends on every ancestor's transform.
  if (RectTransform* parent = parentRect()) parent->syncTransform();
  syncSelf();
}

// Const, yet it takes in an outside move. lastWritten_ advances along with it, otherwise syncSelf
// would add the same move a second time.
Vec2 RectTransform::anchoredPosition() const {
  if (written_ && parentRect()) {
    Vec2 local(transform()->localPosition());
    if (moved(local, lastWritten_)) {
      anchoredPosition_ += local - lastWritten_;
      lastWritten_ = local;
    }
  }
  return anchoredPosition_;
}

void RectTransform::setAnchoredPosition(Vec2 v) {
  (void)anchoredPosition();  // take in any outside move first, so it is replaced, not added
  anchoredPosition_ = v;
  syncSelf();
}

// Anchors and pivot share one point, so the size does not depend on the parent. With anchor (1, 1)
// and position (-10, -10) the top-right corner sits 10 units inside the parent's. The anchors are
// set first because setAnchoredPosition reads them through syncSelf.
void RectTransform::place(Vec2 anchor, Vec2 position, Vec2 size) {
  anchorMin_ = anchorMax_ = pivot_ = anchor;
  sizeDelta_ = size;
  setAnchoredPosition(position);
}

// Insets are left, bottom, right, top. In a parent spanning -100 to 100, left 30 and right 10 give
// a size delta of -40 and a position of 10, so the rectangle spans -70 to 90.
void RectTransform::stretch(Vec4 insets) {
  anchorMin_ = Vec2(0);
  anchorMax_ = Vec2(1);
  pivot_ = Vec2(0.5f);
  sizeDelta_ = Vec2(-insets.x - insets.z, -insets.y - insets.w);
  setAnchoredPosition(Vec2((insets.x - insets.z) * 0.5f, (insets.y - insets.w) * 0.5f));
}

Vec2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
Vec2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta_ * (Vec2(1) - pivot_); }

std::array<Vec2, 4> RectTransform::worldCorners() const {
  syncTransform();
  const Mat4& m = transform()->localToWorldMatrix();
  Rect r = rect();
  auto at = [&](float x, float y) { return Vec2(engine::transformPoint(m, Vec3(x, y, 0))); };
  return {at(r.x, r.y), at(r.x, r.yMax()), at(r.xMax(), r.yMax()), at(r.xMax(), r.y)};
}

// Returns false and leaves local untouched when the rectangle is flattened to nothing on screen,
// such as at scale 0, because the system then has no single solution.
bool RectTransform::screenToLocal(Vec2 screenPoint, Vec2& local) const {
  syncTransform();
  const Mat4& m = transform()->localToWorldMatrix();
  // Drop the depth: solve the 2x2 system of the matrix's x and y rows for the rectangle plane.
  float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
  float det = a * d - b * c;
  if (std::abs(det) < 1e-12f) return false;
  Vec2 p = screenPoint - Vec2(m[3][0], m[3][1]);
  local = Vec2((d * p.x - b * p.y) / det, (-c * p.x + a * p.y) / det);
  return true;
}

bool RectTransform::containsScreenPoint(Vec2 screenPoint) const {
  Vec2 local;
  return screenToLocal(screenPoint, local) && rect().contains(local);
}

RectTransform* rectOf(GameObject* object) { return object->ensure<RectTransform>(); }

GameObject* createUiObject(std::string name, Transform* parent) {
  GameObject* o = GameObject::create(std::move(name), parent);
  o->add<RectTransform>();
  if (parent && parent->gameObject()) o->setLayer(parent->gameObject()->layer());
  return o;
}

// ---------------------------------------------------------------------------------------------

float CanvasScaler::scaleFactorFor(Vec2 screen) const {
  if (mode == Mode::ConstantPixelSize) return constantScaleFactor > 0 ? constantScaleFactor : 1;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  Memo& m = memo_;
  if (m.screen == screen && m.reference == referenceResolution && m.match == matchWidthOrHeight && m.mode == mode)
    return m.result;
  float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  if (mode == Mode::Expand) match = screen.x / referenceResolution.x < screen.y / referenceResolution.y ? 0.0f : 1.0f;
  float logW = math::log2(screen.x / referenceResolution.x);
  float logH = math::log2(screen.y / referenceResolution.y);
  m = {screen, referenceResolution, matchWidthOrHeight, math::exp2(logW + (logH - logW) * match), mode};
  return m.result;
}

float Canvas::scaleFactor() const {
  auto* scaler = component<CanvasScaler>();
  if (!scaler) return 1;
  float s = scaler->scaleFactorFor(Vec2(Screen::width(), Screen::height()));
  return std::isfinite(s) && s > 0 ? s : 1;
}

Vec2 Canvas::size() const { return Vec2(Screen::width(), Screen::height()) / scaleFactor(); }

// Puts the root canvas at the screen's centre with the canvas scale. At 1920 pixels and scale 2
// the rectangle runs from -480 to 480 units and lands on pixels 0 to 1920. Values are written only
// when they differ.
void Canvas::refresh() const {
  Transform* t = transform();
  if (t->parent() && t->parent()->gameObject()->component<RectTransform>()) return;  // nested canvas
  float s = scaleFactor();
  Vec3 position(Screen::width() * 0.5f, Screen::height() * 0.5f, 0);
  Vec3 scale(s, s, s);
  if (t->localPosition() != position) t->setLocalPosition(position);
  if (t->localScale() != scale) t->setLocalScale(scale);
  if (t->localRotation() != identityQuat()) t->setLocalRotation(identityQuat());
}

// The pivot must be the centre because refresh places the canvas at the middle of the screen.
void Canvas::onWake() {
  auto* r = gameObject()->ensure<RectTransform>();
  r->setAnchors(Vec2(0.5f), Vec2(0.5f));
  r->setPivot(Vec2(0.5f));
  if (gameObject()->layer() == 0) gameObject()->setLayer(5);  // the "UI" layer
}
void Canvas::onEnable() { eventSystem().addCanvas(this); }
void Canvas::onDisable() {
  // Looks the service up without requiring it, so a canvas disabled when there is no event system
  // does nothing here.
  if (auto* es = Runtime::current().findService<EventSystem>()) es->removeCanvas(this);
}

// Combines the groups on the object and its ancestors: alphas multiply, so 0.5 inside 0.5 gives
// 0.25, and one false flag wins. A group that ignores its parents ends the walk only after the
// other groups on its own object are counted. Disabled groups have no say.
GroupState groupStateOf(const GameObject* object) {
  GroupState s;
  for (const GameObject* o = object; o; o = o->parentObject()) {
    bool stop = false;
    o->forEachComponent<CanvasGroup>([&](CanvasGroup* g) {
      if (!g->enabled()) return;
      s.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
      s.interactable = s.interactable && g->interactable;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
      stop = stop || g->ignoreParentGroups;
    });
    if (stop) break;
  }
  return s;
}

}  // namespace engine::ui
