#pragma once
// Building blocks of the hub scenes (boot, room, garage): UI widgets on the portrait
// 1080 x 1920 canvas and simple lit shapes. Positions are canvas units for UI, model units in 3D.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/core.h"

namespace engine {
class Mesh;
class Material;
namespace ui {
class Label;
class Button;
class Image;
class RectTransform;
}  // namespace ui
}  // namespace engine

namespace shell_kit {

/// A root canvas with the portrait scaler.
engine::GameObject* canvas(const char* name, int sortOrder = 0);
/// A UI object anchored at `anchor` (fractions of the parent) with its pivot there.
engine::GameObject* node(const char* name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 pos,
                         engine::Vec2 size);
/// A rounded panel.
engine::ui::Image* panel(const char* name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 pos,
                         engine::Vec2 size, engine::Color color, float radius = 36);
engine::ui::Label* label(const char* name, engine::Transform* parent, const std::string& text, engine::Vec2 anchor,
                         engine::Vec2 pos, engine::Vec2 size, float fontSize, engine::Color color);
/// A rounded button with a centred caption; `onClick` runs while `owner` lives.
engine::ui::Button* button(const char* name, engine::Transform* parent, const std::string& caption,
                           engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size, engine::Color color,
                           engine::Object* owner, std::function<void()> onClick, float fontSize = 54);

/// A box of `size` centred on its origin; uv and uv2 both span each face 0..1.
std::shared_ptr<engine::Mesh> boxMesh(engine::Vec3 size);
/// A quad in the object's x-y plane facing -z, `w` x `h`, uv and uv2 0..1 from the bottom left.
/// Double-sided: triangles both ways, so rays hit it from either side (ray queries skip back faces).
std::shared_ptr<engine::Mesh> quadMesh(float w, float h, bool doubleSided = false);
/// An object drawing `mesh` with a plain lit material of `color`.
engine::GameObject* solid(const char* name, engine::Transform* parent, std::shared_ptr<engine::Mesh> mesh,
                          engine::Color color, engine::Vec3 pos, engine::Vec3 euler = {0, 0, 0},
                          const char* shader = "lit");
/// A main camera (tagged "main").
engine::GameObject* camera(const char* name, engine::Transform* parent, engine::Vec3 pos, engine::Vec3 euler,
                           engine::Color background, float fieldOfView = 50);
/// A warm key light and a soft fill.
void lights(engine::Transform* parent);

}  // namespace shell_kit
