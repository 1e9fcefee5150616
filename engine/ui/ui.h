#pragma once
// Screen-space UI: rectangles, canvases and their scaler, images, rich-text labels, buttons,
// toggles, sliders, canvas groups, and the event system that turns pointers into clicks.
//
// Sections (in this order; each opens with a ruled comment):
//   Listeners                  Event<Args...>: a button's onClick and the like
//   Rectangles                 RectTransform and the layout pass
//   Canvas, scaler and groups  Canvas, CanvasScaler, CanvasGroup
//   Graphics                   Sprite, Graphic, Image, RawImage
//   Text                       rich-text runs, TextSettings, TextLayout, Label
//   Pointer events             the handler interfaces and the EventSystem service
//   Controls                   Selectable, Button, Toggle, Slider
//
// Coordinates:
// - Screen: pixels, origin at the bottom left, y up.
// - Canvas units: the canvas scaler's reference resolution (portrait 1080 x 1920 unless a scene
//   sets another). Anchored positions, sizes, font sizes and sliced borders are in canvas units.
// - A canvas's transform maps canvas units to screen pixels: its position is the screen centre
//   and its scale is the scale factor, so a UI object's world position is a screen point.
//
// Every UI object carries a RectTransform next to its Transform. The rectangle drives the
// transform's local x and y (z, rotation and scale stay the transform's own and apply to the
// drawing and to hit tests). Moving the transform's local position directly (a tween of the
// local position) moves the anchored position by the same amount.
//
// Drawing: once a frame the UI service fills render::uiDrawList() with the canvases in sort
// order, each hierarchy in pre-order (children over their parent, later siblings over earlier
// ones). Layout, hit tests, clicks and text layout need no graphics context.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"
#include "engine/math/math.h"
#include "engine/render/fwd.h"
#include "engine/serialize/stored.h"
#include "engine/ui/fwd.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
// Listeners

/// A list of callbacks. Invoking works on a copy, so a callback may add or remove listeners.
/// A listener added with an owner is skipped (and dropped) once the owner is destroyed.
template <class... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;
  /// Returns an id for removeListener.
  int addListener(Callback callback) { return addListener(nullptr, std::move(callback)); }
  int addListener(Object* owner, Callback callback) {
    listeners_.push_back(
        {++lastId_, owner ? Ref<Object>(owner) : Ref<Object>(), owner != nullptr, std::move(callback)});
    return lastId_;
  }
  void removeListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void invoke(Args... args) {
    std::erase_if(listeners_, [](const Entry& e) { return e.hasOwner && e.owner.empty(); });
    auto copy = listeners_;
    for (auto& e : copy)
      if (!e.hasOwner || !e.owner.empty()) e.callback(args...);
  }

 private:
  struct Entry {
    int id;
    Ref<Object> owner;
    bool hasOwner;
    Callback callback;
  };
  std::vector<Entry> listeners_;
  int lastId_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Rectangles

/// The rectangle of a UI object, laid out inside its parent's rectangle.
/// anchorMin/anchorMax: fractions (0..1) of the parent rectangle where the corners are anchored;
/// pivot: fraction (0..1) of this rectangle that sits at the anchored position and about which
/// the transform's rotation and scale apply; anchoredPosition: pivot offset from the anchor
/// reference point, in canvas units; sizeDelta: size minus the anchors' span, in canvas units
/// (with equal anchors it is simply the size).
class RectTransform final : public Component {
 public:
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 anchoredPosition() const;
  Vec2 sizeDelta() const { return sizeDelta_; }
  void setAnchorMin(Vec2 v) { anchorMin_ = v; }
  void setAnchorMax(Vec2 v) { anchorMax_ = v; }
  void setAnchors(Vec2 min, Vec2 max) {
    anchorMin_ = min;
    anchorMax_ = max;
  }
  void setPivot(Vec2 v) { pivot_ = v; }
  void setAnchoredPosition(Vec2 v);
  void setSizeDelta(Vec2 v) { sizeDelta_ = v; }

  /// Anchors at one point of the parent (x, y fractions), pivot there too, at `position`
  /// with `size`: the usual way to place a fixed-size element.
  void place(Vec2 anchor, Vec2 position, Vec2 size);
  /// Fills the parent, inset by `insets` (left, bottom, right, top) in canvas units.
  void stretch(Vec4 insets = Vec4(0));

  /// This rectangle in its own space: origin at the pivot, canvas units.
  Rect rect() const;
  /// Corner offsets from the parent's anchors: offsetMin = bottom-left, offsetMax = top-right.
  Vec2 offsetMin() const;
  Vec2 offsetMax() const;

  /// The four corners in screen pixels: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec2, 4> worldCorners() const;
  /// Screen-pixel point to this rectangle's space (origin at the pivot); false when the
  /// rectangle is degenerate (zero scale) and no point maps onto it.
  bool screenToLocal(Vec2 screenPoint, Vec2& local) const;
  bool containsScreenPoint(Vec2 screenPoint) const;

  /// The parent's rectangle, or nullptr at a root.
  RectTransform* parentRect() const;
  /// The canvas this rectangle belongs to (nearest canvas on it or an ancestor), or nullptr.
  Canvas* canvas() const;

  /// Writes the laid-out local x, y into the transform for this rectangle and its ancestors.
  /// Called by the world-space queries and by the frame; code rarely needs it.
  void syncTransform() const;

 private:
  friend class EventSystem;
  friend class LayoutPass;
  Vec2 anchorReference() const;  // in the parent's space (origin at the parent's pivot)
  void syncSelf() const;
  Rect computeRect() const;

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  mutable Vec2 anchoredPosition_{0, 0};
  Vec2 sizeDelta_{100, 100};
  mutable Vec2 lastWritten_{0, 0};
  mutable bool written_ = false;
  // rect() as of the running layout pass (a UI walk changes no rectangle, so each is computed
  // once per walk instead of once per call up to the root).
  mutable Rect passRect_{};
  mutable uint64_t passStamp_ = 0;
  CRANKSET_STORED(anchorMin_, anchorMax_, pivot_, anchoredPosition_, sizeDelta_);
};

/// While one lives, rectangles are taken as fixed: rect() computes each once and remembers it.
/// The UI's own walks (drawing, raycasts) hold one; nothing may change a layout meanwhile.
class LayoutPass {
 public:
  LayoutPass();
  ~LayoutPass();
  LayoutPass(const LayoutPass&) = delete;
  LayoutPass& operator=(const LayoutPass&) = delete;
  /// The stamp of the outermost pass alive, 0 when none.
  static uint64_t current();

 private:
  bool outermost_;
};

/// The RectTransform of an object, added when missing.
RectTransform* rectOf(GameObject* object);
/// A new UI object under `parent` with a RectTransform (and nothing else).
GameObject* createUiObject(std::string name, Transform* parent);

// ---------------------------------------------------------------------------------------------
// Canvas, scaler and groups

/// A screen-space overlay: the root of a UI hierarchy. Its rectangle covers the screen in canvas
/// units; higher sort orders draw later (on top) and are hit first.
class Canvas final : public Component {
 public:
  int sortOrder() const { return sortOrder_; }
  void setSortOrder(int order) { sortOrder_ = order; }
  /// Screen pixels per canvas unit (from the scaler on this object, else 1).
  float scaleFactor() const;
  /// Canvas size in canvas units (screen size / scale factor).
  Vec2 size() const;
  /// Recomputes the canvas rectangle and transform from the screen size.
  void refresh() const;

 protected:
  void onWake() override;
  void onEnable() override;
  void onDisable() override;

 private:
  int sortOrder_ = 0;
  CRANKSET_STORED(sortOrder_);
};

/// Scales a canvas so a layout made for the reference resolution fits any screen.
/// The scale factor is 2^lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight):
/// 0 keeps the width fitted, 1 the height, values between blend them.
class CanvasScaler final : public Component {
 public:
  /// ScaleWithScreenSize blends the width and height ratios by matchWidthOrHeight; Expand takes
  /// the smaller ratio, so the whole reference rectangle fits any screen shape.
  enum class Mode { ConstantPixelSize, ScaleWithScreenSize, Expand };
  Mode mode = Mode::ScaleWithScreenSize;
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;   // 0..1
  float constantScaleFactor = 1;  // for ConstantPixelSize
  /// Font size floor in screen pixels for every label under the canvas (0: none). Where the scale
  /// would make text smaller, labels keep this size and may run past their rectangles.
  float minTextPixelSize = 0;

  /// Scale factor for a screen of `screenSize` pixels.
  float scaleFactorFor(Vec2 screenSize) const;

 private:
  // The last answer and what it was computed from: asked many times a frame with the same inputs.
  struct Memo {
    Vec2 screen{-1}, reference{0};
    float match = 0, result = 1;
    Mode mode = Mode::ScaleWithScreenSize;
  };
  mutable Memo memo_;
  CRANKSET_STORED(mode, referenceResolution, matchWidthOrHeight, constantScaleFactor, minTextPixelSize);
};

/// Fades and gates a whole subtree: alpha multiplies down the hierarchy (0..1), interactable
/// false disables every selectable below, blocksRaycasts false lets pointers pass through.
class CanvasGroup final : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  /// When true, groups above this one are ignored.
  bool ignoreParentGroups = false;

 private:
  CRANKSET_STORED(alpha, interactable, blocksRaycasts, ignoreParentGroups);
};

/// What the groups above an object say about it.
struct GroupState {
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState groupStateOf(const GameObject* object);

// ---------------------------------------------------------------------------------------------
// Graphics

/// A region of a texture drawn by an Image. `rect` is in texture pixels (origin bottom left;
/// an empty rect means the whole texture); `border` (left, bottom, right, top) in texture pixels
/// marks the 9-slice margins; `pixelsPerUnit` converts texture pixels to canvas units for the
/// sliced margins (a border of 48 pixels at 2 pixels per unit is 24 canvas units wide).
struct Sprite {
  std::shared_ptr<Texture> texture;
  Rect rect{};
  Vec4 border{0};
  float pixelsPerUnit = 1;
  // The texture is an asset: a stored sprite keeps its region, not its picture.
  CRANKSET_STORED(rect, border, pixelsPerUnit);
};

/// A white rounded-rectangle sprite with corners of `radius` canvas units, for sliced panels and
/// buttons (tint it with the image colour). The texture is made once, procedurally, with
/// anti-aliased edges, and shared. With a square image of side 2 * radius it draws a circle.
/// Needs the render module's textures; headless runs get a valid sprite as well.
Sprite roundedRectSprite(float radius);

/// One quad of UI geometry in screen pixels.
struct UiQuad {
  std::array<Vec2, 4> corners;  // bottom-left, top-left, top-right, bottom-right
  std::array<Vec2, 4> uvs;
  Color color;
  const std::shared_ptr<Texture>* texture = nullptr;  // nullptr = plain white
  bool alphaOnly = false;
};

/// Collects a graphic's quads; the UI service turns them into draw-list entries.
class QuadSink {
 public:
  virtual ~QuadSink() = default;
  virtual void add(const UiQuad& quad) = 0;
  /// The same as add() for each quad in order; a sink may take the run at once.
  virtual void addRun(std::span<const UiQuad> quads) {
    for (const UiQuad& q : quads) add(q);
  }
};

/// Maps a point of a rectangle's space to screen pixels (set up by the frame for each graphic).
struct LocalToScreen {
  Mat4 matrix{1};
  // Press scale of the controls above, applied after the matrix: p * visualScale + visualOffset.
  float visualScale = 1;
  Vec2 visualOffset{0};
  /// UI matrices are affine and the rectangle plane is z = 0: only the x, y rows take part.
  Vec2 operator()(Vec2 local) const {
    const Vec2 p = Vec2(matrix[0]) * local.x + Vec2(matrix[1]) * local.y + Vec2(matrix[3]);
    return p * visualScale + visualOffset;
  }
};

/// Base of everything drawn: colour, a raycast-target flag, and a tint set by controls
/// (a button's pressed colour) that multiplies the colour without changing it.
class Graphic : public Component {
 public:
  Color color = Color::white();
  bool raycastTarget = true;

  Color tint() const { return tint_; }
  void setTint(Color c) { tint_ = c; }
  RectTransform* rectTransform() const;

  /// Emits this graphic's quads with `alpha` (the groups' alpha) applied.
  virtual void populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) = 0;

 protected:
  Color finalColor(Color base, float alpha) const;
  void onWake() override;

 private:
  Color tint_ = Color::white();
  CRANKSET_STORED(color, raycastTarget);
};

/// A sprite or a plain colour rectangle.
class Image final : public Graphic {
 public:
  enum class Type { Simple, Sliced };
  Sprite sprite;  // no texture: a plain colour rectangle
  Type type = Type::Simple;
  /// Fraction 0..1 of the width that is drawn from the left (bars); 1 draws it all.
  float fillAmount = 1;

  void populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) override;
  /// Convenience: a sliced rounded rectangle of `radius` canvas units in `color`.
  void setRounded(float radius, Color c);

 private:
  CRANKSET_STORED_WITH_BASE(Graphic, sprite, type, fillAmount);
};

/// A whole texture (or the part of it given by uvRect, in 0..1 texture coordinates).
class RawImage final : public Graphic {
 public:
  std::shared_ptr<Texture> texture;
  Rect uvRect{0, 0, 1, 1};
  void populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) override;

 private:
  CRANKSET_STORED_WITH_BASE(Graphic, uvRect);
};

// ---------------------------------------------------------------------------------------------
// Text

/// A piece of text with one style, produced by the rich-text parser.
struct TextRun {
  std::string text;  // UTF-8, may contain '\n'
  float size = 0;    // canvas units
  Color color;
  bool bold = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

inline constexpr float kMinimumFontSize = 1;

/// Splits rich text into styled runs. Tags: `<size=N>` (absolute), `<size=-N>`/`<size=+N>` (relative
/// to `baseSize`, never below kMinimumFontSize), `</size>`, `<#RRGGBB>`, `<#RRGGBBAA>`, `<color=#...>`,
/// `<color=name>`, `</color>`, `<b>`, `</b>`. Closing a tag that is not open does nothing; tags left
/// open end with the text; anything else in angle brackets is ordinary text. The alpha of a
/// colour tag multiplies the base colour's alpha, so fading a label fades its tagged parts too.
std::vector<TextRun> parseRichText(std::string_view text, float baseSize, Color baseColor, bool baseBold = false);

/// Decodes UTF-8; every invalid or truncated sequence (and overlong forms, surrogates, values
/// above U+10FFFF) becomes U+FFFD.
std::u32string decodeUtf8(std::string_view text);

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };
/// What a label does with text that does not fit its rectangle.
enum class TextOverflow {
  Visible,   // drawn beyond the rectangle
  Truncate,  // lines below the rectangle are dropped
  Shrink,    // the whole text is scaled down until it fits (never up)
};

struct TextSettings {
  float fontSize = 48;  // canvas units
  Color color = Color::white();
  bool bold = false;
  bool richText = true;
  bool wrap = false;  // break lines at spaces to fit the width
  HorizontalAlign horizontal = HorizontalAlign::Center;
  VerticalAlign vertical = VerticalAlign::Middle;
  float lineSpacing = 1;  // multiplies the line height
  TextOverflow overflow = TextOverflow::Visible;
  float pixelsPerUnit = 1;  // the canvas scale factor: glyphs are rasterised at size * this
  // No run (size tags and shrinking included) is set smaller than this many screen pixels a line;
  // 0 leaves every size as asked.
  float minPixelSize = 0;
  friend bool operator==(const TextSettings&, const TextSettings&) = default;
};

/// One glyph placed by the layout, in the label's rectangle space (canvas units).
struct PlacedGlyph {
  char32_t codepoint;
  Rect quad;      // where the glyph bitmap goes
  Rect uv;        // in the atlas page, 0..1
  int page = -1;  // atlas page (index into textAtlasTextures()), -1 for no bitmap (spaces)
  Color color;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  Vec2 size{0};  // the text block's width and height, canvas units
  int lineCount = 0;
  float scale = 1;  // < 1 when Shrink reduced the text
};

/// Lays out `text` (rich text unless settings say otherwise) inside `box` (the label's rectangle
/// in its own space). Needs the fonts but no graphics context; glyph bitmaps go to the atlases.
TextLayout layoutText(std::string_view text, const TextSettings& settings, Rect box);

/// Whether the DejaVu fonts were found (text lays out with estimated boxes when not).
bool fontsAvailable();

/// A text label: rich text with FreeType glyphs, an optional outline and drop shadow.
class Label final : public Graphic {
 public:
  Label() { raycastTarget = false; }

  const std::string& text() const { return text_; }
  void setText(std::string text);
  /// setText by copying into the label's own string (no allocation when it has the room).
  void assignText(std::string_view text);
  /// Size of the base text, canvas units (size tags count from it).
  float fontSize = 48;
  bool bold = false;
  bool richText = true;
  bool wrap = false;
  HorizontalAlign horizontal = HorizontalAlign::Center;
  VerticalAlign vertical = VerticalAlign::Middle;
  float lineSpacing = 1;
  TextOverflow overflow = TextOverflow::Visible;
  /// Outline drawn around every glyph when outlineWidth > 0 (canvas units).
  Color outlineColor{0, 0, 0, 0.8f};
  float outlineWidth = 0;
  /// Drop shadow when shadowColor.a > 0; offset in canvas units (down-right is (+x, -y)).
  Color shadowColor{0, 0, 0, 0};
  Vec2 shadowOffset{3, -4};

  /// Size the text would take without wrapping (width) or wrapped to the current width (height).
  float preferredWidth() const;
  float preferredHeight() const;
  /// The current layout (made again when text, settings, rectangle or scale changed).
  const TextLayout& layout() const;
  /// Lays out each of `texts` once with the current settings and scale, so that showing any of
  /// them later finds its glyphs in the atlas and the label's buffers grown: a label that first
  /// shows mid-game then allocates nothing. The label's own text is laid out again when drawn.
  void prepare(std::initializer_list<std::string_view> texts);

  void populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) override;

 private:
  TextSettings settings() const;
  std::string text_;
  mutable TextLayout layout_;
  mutable TextSettings layoutSettings_;
  mutable std::string layoutText_;
  mutable Rect layoutBox_{};
  mutable uint64_t layoutAtlasGeneration_ = 0;
  mutable uint64_t layoutVersion_ = 0;  // counts re-layouts
  mutable bool layoutValid_ = false;
  // The quads of the last populate and what they were made from.
  struct QuadKey {
    uint64_t layoutVersion;
    Mat4 matrix;
    float visualScale;
    Vec2 visualOffset;
    Color base, outlineColor;
    float outlineWidth;
    Color shadowColor;
    Vec2 shadowOffset;
    friend bool operator==(const QuadKey&, const QuadKey&) = default;
  };
  std::vector<UiQuad> quads_;
  std::vector<int> quadPages_;  // each quad's atlas page
  QuadKey quadsKey_{};
  bool quadsValid_ = false;
  CRANKSET_STORED_WITH_BASE(Graphic, text_, fontSize, bold, richText, wrap, horizontal, vertical, lineSpacing, overflow,
                            outlineColor, outlineWidth, shadowColor, shadowOffset);
};

// ---------------------------------------------------------------------------------------------
// Pointer events

/// One pointer's state for the event handlers. Positions in screen pixels.
struct PointerEvent {
  int pointerId = 0;
  Vec2 position{0};
  Vec2 pressPosition{0};
  Vec2 delta{0};                        // movement since the last event of this pointer
  GameObject* pressedObject = nullptr;  // the raycast hit at the press
};

// Components implement these to receive pointer events. The event system sends each event to
// the first enabled handler on the topmost raycast target under the pointer or its ancestors.
class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(const PointerEvent& event) = 0;
};
/// Sent to the object that got the press, wherever the release happens.
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(const PointerEvent& event) = 0;
};
/// A press and a release over the same handler.
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(const PointerEvent& event) = 0;
};
/// A press that moves more than the drag threshold; onDrag for every move until release.
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void onBeginDrag(const PointerEvent& event) { (void)event; }
  virtual void onDrag(const PointerEvent& event) = 0;
  virtual void onEndDrag(const PointerEvent& event) { (void)event; }
};

/// One pointer as the input gives it for a frame.
struct PointerSample {
  int id = 0;  // 0 is the mouse or the first touch
  Vec2 position{0};
  bool pressed = false;   // went down this frame
  bool released = false;  // went up this frame
  bool held = false;      // down now
};

/// Turns pointers into UI events once a frame, answers raycasts and builds the draw list.
/// Made on first use (Runtime::service<EventSystem>()); canvases make it when they enable.
class EventSystem final : public Service {
 public:
  /// Pointer movement in pixels before a press becomes a drag.
  float dragThreshold = 10;

  /// Replaces where pointers come from (tests, replays); an empty function restores the input.
  void setPointerSource(std::function<std::vector<PointerSample>()> source);
  /// Handles one frame of pointer samples (what onFrameBegin does with the source's samples).
  void process(const std::vector<PointerSample>& samples);

  /// The topmost raycast target under a screen point, or nullptr.
  Graphic* raycast(Vec2 screenPoint) const;
  /// Every raycast target under the point, topmost first.
  std::vector<Graphic*> raycastAll(Vec2 screenPoint) const;
  /// Whether the pointer with this id (present now) is over a raycast target.
  bool isPointerOverUi(int pointerId) const;
  /// Whether any present pointer is over a raycast target.
  bool isPointerOverUi() const;
  /// Whether any present pointer's topmost raycast target belongs to a control (a button or
  /// toggle, greyed or not): a press there is aimed at the UI, not at the scene behind it.
  bool isPointerOverControl() const;

  /// Appends every enabled canvas's geometry to `list`.
  void buildDrawList(render::UiDrawList& list);
  /// Every enabled canvas's quads, in draw order (the draw list without textures bound).
  void collectQuads(QuadSink& sink);

  ServiceOrder order() const override { return {ServicePhase::Ui, 0}; }
  void onFrameBegin() override;
  void onRender() override;

  // Canvas registry (called by Canvas).
  void addCanvas(Canvas* canvas);
  void removeCanvas(Canvas* canvas);

 private:
  struct Pointer {
    int id = 0;
    Vec2 position{0};
    Vec2 pressPosition{0};
    bool down = false;
    bool dragging = false;
    Ref<GameObject> pressHit;
    Ref<GameObject> downTarget;
    Ref<GameObject> clickTarget;
    Ref<GameObject> dragTarget;
  };
  struct Target {
    Graphic* graphic;
  };
  const std::vector<Canvas*>& sortedCanvases() const;
  template <class F>
  void walkCanvas(Canvas* canvas, F&& visit) const;
  Pointer* findPointer(int id);
  void pressed(Pointer& p);
  void released(Pointer& p);
  void moved(Pointer& p, Vec2 delta);

  std::vector<Ref<Canvas>> canvases_;
  std::vector<Pointer> pointers_;
  std::vector<int> presentPointers_;
  std::function<std::vector<PointerSample>()> source_;
  mutable std::vector<Canvas*> sortedScratch_;
};

EventSystem& eventSystem();
/// Whether a present pointer is over the UI (any pointer, or the one with `pointerId`).
bool isPointerOverUi();
bool isPointerOverUi(int pointerId);
bool isPointerOverControl();
/// Fills `list` with this frame's UI (the renderer calls it, or the UI service's render step).
void buildDrawList(render::UiDrawList& list);

// ---------------------------------------------------------------------------------------------
// Controls

/// Base of the controls: an interactable flag, a target graphic that shows the state with a tint,
/// and a press scale applied to the drawing of the control's subtree while it is pressed.
class Selectable : public Component, public PointerDownHandler, public PointerUpHandler {
 public:
  Ref<Graphic> targetGraphic;  // defaults to the graphic on this object
  Color normalColor = Color::white();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.6f, 0.6f, 0.6f, 0.6f};
  float pressScale = 0.94f;  // 1 = no press effect

  bool interactable() const { return interactable_; }
  void setInteractable(bool value);
  /// Own flag, enabled, active, and every canvas group above allows interaction.
  bool isInteractable() const;
  bool isPressed() const { return pressed_; }

  void onPointerDown(const PointerEvent& event) override;
  void onPointerUp(const PointerEvent& event) override;

 protected:
  void onWake() override;
  void onDisable() override;
  void onLateUpdate() override;
  void refreshTint();

 public:
  /// After its fields were read: the tint follows the interactable flag.
  void onAfterLoad() { refreshTint(); }

 private:
  bool interactable_ = true;
  bool pressed_ = false;
  // Listeners (onClick ...) are code and are not stored.
  CRANKSET_STORED(targetGraphic, normalColor, pressedColor, disabledColor, pressScale, interactable_);
};

/// Called for every click a button or toggle takes (an interactable one, from the pointer),
/// before its own listeners: one observer for the whole UI, such as a click sound. An empty
/// function removes it.
void setClickObserver(std::function<void()> observer);

class Button final : public Selectable, public PointerClickHandler {
 public:
  Event<> onClick;
  void onPointerClick(const PointerEvent& event) override;
};

class Toggle final : public Selectable, public PointerClickHandler {
 public:
  /// The check mark: shown when on, hidden (tint alpha 0) when off.
  Ref<Graphic> graphic;
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  /// Notifies the listeners only when the value changes.
  void setIsOn(bool value);
  void setIsOnWithoutNotify(bool value);
  void onPointerClick(const PointerEvent& event) override;

 protected:
  void onWake() override;
  void onLateUpdate() override;

 private:
  void showGraphic();
  bool isOn_ = true;
  CRANKSET_STORED_WITH_BASE(Selectable, graphic, isOn_);
};

class Slider final : public Selectable, public DragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  /// Stretched from the start of its parent to the value (its anchors are set by the slider).
  Ref<RectTransform> fillRect;
  /// Anchored at the value along the slider's axis.
  Ref<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  Event<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  float value() const { return value_; }
  /// Value as a fraction 0..1 of the range (0 when the range is empty).
  float normalizedValue() const;
  /// Sets the range; the value is clamped into it again (notifying when that changes it).
  void setRange(float min, float max);
  void setWholeNumbers(bool whole);
  /// Clamps into the range (rounds with whole numbers); NaN is ignored. Notifies on change.
  void setValue(float value);
  void setValueWithoutNotify(float value);
  void setNormalizedValue(float fraction);

  void onPointerDown(const PointerEvent& event) override;
  void onDrag(const PointerEvent& event) override;

 protected:
  void onLateUpdate() override;

 private:
  float constrain(float v) const;
  void set(float v, bool notify);
  void updateVisuals() const;
  void valueFromPointer(Vec2 screenPoint);
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
  CRANKSET_STORED_WITH_BASE(Selectable, fillRect, handleRect, direction, min_, max_, value_, whole_);
};

}  // namespace engine::ui
