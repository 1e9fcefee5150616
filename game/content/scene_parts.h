#pragma once
// Small pieces the scene builders share: anchors, plain objects, one-shot bursts.
#include <memory>

#include "engine/core/core.h"
#include "engine/render/fwd.h"

namespace scene_parts {

inline constexpr engine::Vec2 kBottom{0.5f, 0}, kTop{0.5f, 1}, kCentre{0.5f, 0.5f};

/// A new object under `parent` at `pos`.
engine::GameObject* empty(const char* name, engine::Transform* parent, engine::Vec3 pos = {0, 0, 0});
/// A one-shot burst that plays when its object is activated.
engine::GameObject* burst(const char* name, engine::Transform* parent, engine::Vec3 pos, engine::Color color,
                          int count);
/// The mesh builder winds its ellipsoids inside out for the lit shaders' culling: turn them round.
std::shared_ptr<engine::Mesh> outward(std::shared_ptr<engine::Mesh> mesh);

}  // namespace scene_parts
