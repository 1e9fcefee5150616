/*
 * Creates the basic pieces the scenes are assembled from, both for the UI and for the world. UI
 * pieces are built on node(), which places the rectangle before panel, label or button adds its
 * graphics. World pieces go through solid(), which pairs a mesh with a material of its own. Two
 * small components then run by the frame: one dims the labels of a disabled button, the other
 * makes an object swell and shrink.
 */
#include "game/content/shell_kit.h"

#include <cmath>

#include "engine/math/elementary.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/ui/ui.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;

namespace shell_kit {

engine::GameObject* canvas(const char* name, int sortOrder) {
  engine::GameObject* o = engine::GameObject::create(name);
  // node() uses the same layer, so a canvas and the pieces placed on it stay together.
  o->setLayer(5);
  o->add<ui::RectTransform>();
  auto* c = o->add<ui::Canvas>();
  c->setSortOrder(sortOrder);
  auto* scaler = o->add<ui::CanvasScaler>();
  // The whole 1080 x 1920 layout stays on screen from tall portrait phones to landscape; the
  // anchors spread it over the extra room. Where that makes the layout small (narrow phones,
  // landscape) the text keeps a readable size and grows past its boxes instead.
  scaler->referenceResolution = {1080, 1920};
  scaler->mode = ui::CanvasScaler::Mode::Expand;
  scaler->minTextPixelSize = kMinTextPixels;
  return o;
}

engine::GameObject* node(const char* name, engine::Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->setLayer(5);
  // Sets a fixed size around the anchor. Callers that want the node to fill its parent call
  // stretch() on the rectangle afterwards.
  o->add<ui::RectTransform>()->place(anchor, pos, size);
  return o;
}

ui::Image* panel(const char* name, engine::Transform* parent, const PanelDef& def) {
  auto* img = node(name, parent, def.anchor, def.pos, def.size)->add<ui::Image>();
  img->setRounded(def.radius, def.color);
  // Panels are only backgrounds, so they must not catch clicks meant for something else.
  img->raycastTarget = false;
  return img;
}

ui::Label* label(const char* name, engine::Transform* parent, const LabelDef& def) {
  auto* l = node(name, parent, def.anchor, def.pos, def.size)->add<ui::Label>();
  l->fontSize = def.fontSize;
  l->color = def.color;
  l->bold = true;
  l->shadowColor = {0, 0, 0, 0.25f};
  l->setText(def.text);
  return l;
}

ui::Button* button(const char* name, engine::Transform* parent, ButtonDef def) {
  engine::GameObject* o = node(name, parent, def.anchor, def.pos, def.size);
  auto* img = o->add<ui::Image>();
  // The image is white because the button tints it with its state colours. The radius follows the
  // height: a button 140 high gets corners of 42.
  img->setRounded(def.size.y * 0.3f, Color::white());
  auto* b = o->add<ui::Button>();
  b->targetGraphic = img;
  const Color c = def.color;
  b->normalColor = c;
  // Pressing darkens the colour to 80 percent, so a channel of 0.5 becomes 0.4. Alpha is kept, so
  // a translucent button stays as translucent.
  b->pressedColor = Color(c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, c.a);
  b->disabledColor = Color(0.62f, 0.64f, 0.69f, 0.95f);
  // An empty callback leaves the button without a listener, which lets a caller add one later. The
  // definition is taken by value, so the callback can be moved out of it.
  if (def.onClick) b->onClick.addListener(def.owner, std::move(def.onClick));
  if (!def.caption.empty())
    label("caption", o->transform(),
          {.text = def.caption, .size = def.size, .fontSize = def.fontSize, .color = Color::white()});
  return b;
}

// Gives every face its own four vertices, 24 in all, because the corners need a different normal
// on each face to keep the edges sharp.
std::shared_ptr<engine::Mesh> boxMesh(Vec3 size) {
  auto mesh = std::make_shared<engine::Mesh>("box");
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> idx;
  Vec3 h = size * 0.5f;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& nrm : normals) {
    // Picks an axis that is not parallel to the normal, so the cross product cannot be zero. For
    // the +x face a is y and b is z, and a x b points back along +x. The corners therefore run
    // counter-clockwise seen from outside, on all six faces.
    Vec3 a = std::abs(nrm.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    Vec3 b = glm::cross(nrm, a);
    // Taken before the corners are added, so the indices point at this face's own vertices: the
    // third face starts at 8.
    auto base = static_cast<uint32_t>(v.size());
    const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (Vec2 c : corners) {
      v.push_back((nrm + a * c.x + b * c.y) * h);
      n.push_back(nrm);
      uv.push_back((c + Vec2(1)) * 0.5f);
    }
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  mesh->setVertices(std::move(v));
  mesh->setNormals(std::move(n));
  mesh->setUVs(0, uv);
  mesh->setUv2(uv);
  mesh->setIndices(std::move(idx), engine::MeshTopology::Triangles);
  return mesh;
}

std::shared_ptr<engine::Mesh> quadMesh(float w, float h, bool doubleSided) {
  auto mesh = std::make_shared<engine::Mesh>("quad");
  mesh->setVertices({{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}});
  // The front looks along -z, towards a camera that looks along +z. The optional back triangles
  // reuse these vertices, so they are lit with the same normal.
  mesh->setNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  std::vector<Vec2> uv{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh->setUVs(0, uv);
  mesh->setUv2(uv);
  if (doubleSided)
    mesh->setIndices({0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3}, engine::MeshTopology::Triangles);
  else
    mesh->setIndices({0, 2, 1, 0, 3, 2}, engine::MeshTopology::Triangles);
  return mesh;
}

engine::GameObject* solid(const char* name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh, Color color,
                          Vec3 pos, Vec3 euler, const char* shader) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(pos);
  o->transform()->setLocalEulerAngles(euler);
  o->add<engine::MeshFilter>()->setSharedMesh(std::move(mesh));
  // A new material for each object means that recolouring one leaves the others alone, even when
  // they share a mesh.
  auto mat = std::make_shared<engine::Material>(shader);
  mat->setColor(color);
  o->add<engine::MeshRenderer>()->setSharedMaterial(mat);
  return o;
}

engine::GameObject* shape(const char* name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh, Vec3 pos,
                          Vec3 euler) {
  return solid(name, parent, std::move(mesh), Color::white(), pos, euler);
}

engine::GameObject* camera(const char* name, engine::Transform* parent, Vec3 pos, Vec3 euler, Color background,
                           float fieldOfView) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  // Cameras made here all carry the main tag, so a scene should create just one.
  o->setTag(engine::Camera::kMainTag);
  o->transform()->setLocalPosition(pos);
  o->transform()->setLocalEulerAngles(euler);
  auto* cam = o->add<engine::Camera>();
  cam->backgroundColor = background;
  cam->fieldOfView = fieldOfView;
  return o;
}

void lights(engine::Transform* parent, const Lighting& look) {
  engine::GameObject* key = engine::GameObject::create("Key Light", parent);
  key->transform()->setLocalEulerAngles(look.keyEuler);
  auto* k = key->add<engine::Light>();
  k->color = look.keyColor;
  k->intensity = look.keyIntensity;
  // Ambient light is a render setting and not part of the light object, so a second call
  // overwrites the values of the first.
  engine::renderSettings().ambientSky = look.ambientSky;
  engine::renderSettings().ambientGround = look.ambientGround;
  engine::renderSettings().ambientIntensity = 1;
}

// Remembers the original alpha of the labels. A null label still gets an entry, which keeps the
// two lists aligned by index.
void ButtonLook::onStart() {
  baseAlpha_.clear();
  for (auto& l : labels) baseAlpha_.push_back(l ? l->color.a : 1.0f);
}

void ButtonLook::onLateUpdate() {
  int on = button && button->interactable() ? 1 : 0;
  // Labels and marker are touched only when the state changes. A missing button counts as
  // disabled.
  if (on == shown_) return;
  shown_ = on;
  // Works from the stored alpha, so repeated switching does not fade the text further: with a
  // factor of 0.5, an alpha of 0.8 goes to 0.4 and back to 0.8. Labels added after onStart have no
  // stored value and are skipped.
  for (size_t i = 0; i < labels.size() && i < baseAlpha_.size(); ++i)
    if (labels[i]) labels[i]->color.a = baseAlpha_[i] * (on ? 1.0f : disabledLabelAlpha);
  if (disabledMarker) disabledMarker->setActive(!on);
}

void Pulse::onUpdate() {
  // Unscaled time keeps the pulse going while the game time is paused.
  age_ += engine::Time::unscaledDeltaTime();
  float phase = period > 0 ? age_ / period : 0;
  // Starts at 1, peaks at 1 + amount halfway through the period and returns: with amount 0.1 the
  // cosine is -1 there and s is 1.1. A period of zero or less holds the scale at 1. Any scale set
  // elsewhere on the object is overwritten.
  float s = 1 + amount * 0.5f * (1 - engine::math::cos(phase * 6.2831853f));
  transform()->setLocalScale({s, s, 1});
}

ButtonLook* addButtonLook(ui::Button* b, engine::GameObject* disabledMarker) {
  auto* look = b->gameObject()->add<ButtonLook>();
  look->button = b;
  // Collects the labels that exist at this moment, so call this after the button has its caption
  // and any extra text.
  for (ui::Label* l : b->gameObject()->componentsInChildren<ui::Label>(true)) look->labels.push_back(l);
  look->disabledMarker = disabledMarker;
  return look;
}

}  // namespace shell_kit
