#pragma once
// The scene's directional light and the ambient light of the render settings.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/serialize/stored.h"

namespace engine {

/// A directional light shining along its object's forward (+z). The first enabled one on an
/// active object lights the scene; others are ignored.
class Light : public Component {
 public:
  Color color = Color::white();
  /// Multiplies the colour; 0 = off, typical 0.8 .. 1.5.
  float intensity = 1;

 protected:
  CRANKSET_STORED(color, intensity);
  void onEnable() override;
  void onDisable() override;
};

/// Ambient light: a hemisphere from sky (normals up) to ground (normals down).
struct RenderSettings {
  Color ambientSky{0.62f, 0.68f, 0.78f, 1};
  Color ambientGround{0.36f, 0.32f, 0.30f, 1};
  /// Scales both ambient colours.
  float ambientIntensity = 1;
};

/// The current runtime's settings.
RenderSettings& renderSettings();

}  // namespace engine
