#pragma once
// Building blocks of the hub scenes (boot, room, garage): UI widgets on the portrait
// 1080 x 1920 canvas and simple lit shapes. Positions are canvas units for UI, model units in 3D.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/fwd.h"
#include "engine/ui/fwd.h"

namespace shell_kit {

/// The smallest font size, in screen pixels, a game canvas draws (its capitals stay 11 px or taller).
inline constexpr float kMinTextPixels = 16;

/// A root canvas with the portrait scaler and the text size floor.
engine::GameObject* canvas(const char* name, int sortOrder = 0);
/// A UI object anchored at `anchor` (fractions of the parent) with its pivot there.
engine::GameObject* node(const char* name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 pos,
                         engine::Vec2 size);
/// What `panel` builds: `panel("card", parent, {.pos = {0, 430}, .size = {820, 820}, .color = c})`.
/// Canvas units; the anchor is a fraction of the parent and the panel's pivot.
struct PanelDef {
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec2 pos{0, 0};
  engine::Vec2 size{100, 100};
  engine::Color color = engine::Color::white();
  /// Corner radius in canvas units.
  float radius = 36;
};
/// A rounded panel that lets taps through.
engine::ui::Image* panel(const char* name, engine::Transform* parent, const PanelDef& def);
/// What `label` builds: `label("hint", parent, {.text = "tap", .size = {600, 90}, .fontSize = 64})`.
struct LabelDef {
  std::string text{};
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec2 pos{0, 0};
  engine::Vec2 size{300, 80};
  /// Font size in canvas units.
  float fontSize = 48;
  engine::Color color = engine::Color::white();
};
/// A bold label with a soft shadow.
engine::ui::Label* label(const char* name, engine::Transform* parent, const LabelDef& def);
/// What `button` builds, named with designated initialisers:
/// `button("raceBtn", parent, {.caption = "RACE!", .size = {640, 150}, .owner = room, .onClick = ...})`.
struct ButtonDef {
  std::string caption{};  // none when empty
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec2 pos{0, 0};
  engine::Vec2 size{300, 120};
  engine::Color color = engine::Color::white();
  float fontSize = 54;
  engine::Object* owner = nullptr;  // `onClick` runs while it lives
  std::function<void()> onClick{};
};
/// A rounded button with a centred caption. The image is white and the state colours carry the
/// colour, so a button that cannot be pressed turns grey.
engine::ui::Button* button(const char* name, engine::Transform* parent, ButtonDef def);

/// A box of `size` centred on its origin; uv and uv2 both span each face 0..1.
std::shared_ptr<engine::Mesh> boxMesh(engine::Vec3 size);
/// A quad in the object's x-y plane facing -z, `w` x `h`, uv and uv2 0..1 from the bottom left.
/// Double-sided: triangles both ways, so rays hit it from either side (ray queries skip back faces).
std::shared_ptr<engine::Mesh> quadMesh(float w, float h, bool doubleSided = false);
/// An object drawing `mesh` with a plain lit material of `color`.
engine::GameObject* solid(const char* name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh,
                          engine::Color color, engine::Vec3 pos, engine::Vec3 euler = {0, 0, 0},
                          const char* shader = "lit");
/// A lit mesh of several colours made with the models' mesh builder (vertex colours on white).
engine::GameObject* shape(const char* name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh,
                          engine::Vec3 pos, engine::Vec3 euler = {0, 0, 0});
/// A main camera (tagged "main").
engine::GameObject* camera(const char* name, engine::Transform* parent, engine::Vec3 pos, engine::Vec3 euler,
                           engine::Color background, float fieldOfView = 50);
/// The scene light: one directional key plus the hemisphere ambient. The lit shaders add the
/// two, so key + ambient near 1.2 keeps light colours from burning out to white.
struct Lighting {
  engine::Color keyColor{1.0f, 0.92f, 0.80f, 1};
  float keyIntensity = 0.72f;
  /// Euler angles of the key's direction (degrees): pitched down, from the front left.
  engine::Vec3 keyEuler{48, 32, 0};
  engine::Color ambientSky{0.50f, 0.48f, 0.52f, 1};
  engine::Color ambientGround{0.34f, 0.28f, 0.25f, 1};
};
void lights(engine::Transform* parent, const Lighting& look = {});

/// Shows a button's state beyond its tint: its labels dim while it cannot be pressed, and an
/// optional marker shows only then (the chosen colour swatch). Checked every late step.
class ButtonLook : public engine::Component {
 public:
  engine::Ref<engine::ui::Button> button;
  std::vector<engine::Ref<engine::ui::Label>> labels;
  engine::Ref<engine::GameObject> disabledMarker;
  /// Alpha multiplier (0..1) of the labels while the button is not interactable.
  float disabledLabelAlpha = 0.6f;

 protected:
  void onStart() override;
  void onLateUpdate() override;

 private:
  std::vector<float> baseAlpha_;
  int shown_ = -1;  // -1 not yet applied, 0 disabled, 1 enabled
};
/// Breathes its object's scale between 1 and 1 + `amount` once every `period` seconds
/// (unscaled time), to draw the eye (the race button's glow).
class Pulse : public engine::Component {
 public:
  float period = 1.2f;
  float amount = 0.06f;

 protected:
  void onUpdate() override;

 private:
  float age_ = 0;
};

/// Adds a ButtonLook to `b` over every label under it.
ButtonLook* addButtonLook(engine::ui::Button* b, engine::GameObject* disabledMarker = nullptr);

}  // namespace shell_kit
