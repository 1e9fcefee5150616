#pragma once
// CPU particle systems, simulated on scaled time in the per-frame step and drawn as
// camera-facing quads with their material (additive or alpha blended).
//
// A system emits for `duration` seconds (again and again when looping): `rateOverTime` x
// `rateMultiplier` particles a second plus the bursts at their times. Particles start at the
// emitter (within the shape), fly along the shape's directions at the start speed, fall with
// gravity x `gravityModifier` and die after their lifetime. When emission has ended and the
// last particle died the system stops: `stopAction` runs and `stopped` is called once.
//
// With `collision.enabled`, the physics module sweeps every particle's path since its last
// check against the colliders on `collision.collidesWith` after each physics step: a particle
// that crosses a collider bounces off it there, and the step's hits are told to the system's
// object (physics::ParticleCollisionListener, physics::getCollisionEvents).
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/fwd.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

/// A value picked uniformly in [min, max] per particle (min == max for a constant).
struct MinMax {
  float min = 0, max = 0;
  constexpr MinMax() = default;
  constexpr MinMax(float constant) : min(constant), max(constant) {}
  constexpr MinMax(float lo, float hi) : min(lo), max(hi) {}
};

struct ParticleBurst {
  float time = 0;  // seconds into each cycle
  int count = 10;
};

enum class ParticleShape {
  Cone,    // directions within `shapeAngle` degrees of the object's +z, from a disc of `shapeRadius`
  Sphere,  // every direction, from inside a ball of `shapeRadius`
};

/// What happens to the system's object when the system stops. Callback tells the components of
/// the object that implement ParticleStopListener.
enum class ParticleStopAction { None, Disable, Destroy, Callback };

/// A component that hears when the particle system on its object stops (with
/// ParticleStopAction::Callback).
class ParticleStopListener {
 public:
  virtual ~ParticleStopListener() = default;
  virtual void onParticleSystemStopped(ParticleSystem& system) = 0;
};

/// Particles against the physics world (done by engine/physics after each step).
struct ParticleCollisionSettings {
  bool enabled = false;
  /// Layers of the colliders particles hit.
  uint32_t collidesWith = 0xFFFFFFFFu;
  /// Share of the speed along the normal kept by the bounce, 0 .. 1.
  float bounce = 0;
  /// Share of the whole speed lost at each hit, 0 .. 1.
  float dampen = 0;
  /// Share of the particle's lifetime lost at each hit, 0 .. 1 (1: it dies at its first hit).
  float lifetimeLoss = 0;
  /// Whether hits are told to the system's object (off: particles only bounce).
  bool sendCollisionMessages = true;
};

/// What a system emits and how it looks. Set in one go with designated initialisers,
/// `ps->configure({.looping = false, .startColor = c, .bursts = {{0, 40}}})`, or field by field.
// Every member has an initialiser, so a designated list may name any of them.
struct ParticleSettings {
  // --- main settings -------------------------------------------------------------------------
  float duration = 5;  // seconds per cycle
  bool looping = true;
  bool playOnAwake = true;
  MinMax startLifetime{5};
  MinMax startSpeed{5};
  MinMax startSize{1};
  MinMax startRotation{0};
  /// Spin about the view axis, degrees per second (a piece of confetti turning as it falls).
  MinMax rotationSpeed{0};
  /// Turns per second of a flip about the quad's long side: its height shrinks and grows with
  /// the turn, as a flat piece tumbling edge-on and back (0: no flip).
  MinMax flipSpeed{0};
  /// Width over height of each quad (1: square; 0.5: a strip twice as tall as wide).
  float aspect = 1;
  Color startColor = Color::white();
  /// Multiplies the world gravity (0, -9.81, 0).
  float gravityModifier = 0;
  int maxParticles = 1000;

  // --- emission ------------------------------------------------------------------------------
  float rateOverTime = 10;  // particles per second
  float rateMultiplier = 1;
  std::vector<ParticleBurst> bursts{};

  // --- shape and look over life ---------------------------------------------------------------
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25;  // degrees
  float shapeRadius = 0.2f;
  /// Alpha fades to 0 over the last part of each particle's life.
  bool fadeOut = true;
  /// Size at the end of life relative to the start size.
  float endSizeMultiplier = 1;
  /// Drawn with this material; nullptr = a soft round dot, additive.
  std::shared_ptr<Material> material{};

  // --- collision -----------------------------------------------------------------------------
  ParticleCollisionSettings collision{};

  // --- stopping ------------------------------------------------------------------------------
  ParticleStopAction stopAction = ParticleStopAction::None;
};

class ParticleSystem : public Component, public ParticleSettings {
 public:
  struct Particle {
    Vec3 position{0};  // world space
    Vec3 velocity{0};  // world units per second
    Color color = Color::white();
    float size = 1;      // world units (quad side)
    float lifetime = 1;  // seconds
    float age = 0;       // seconds
    float rotation = 0;  // degrees about the view axis
    float spin = 0;      // degrees per second about the view axis
    float flip = 0;      // flip turns per second
    /// Where the particle was when the physics last checked its path for collisions.
    Vec3 checkedPosition{0};
  };

  /// Replaces every setting (those not named take their defaults).
  void configure(const ParticleSettings& settings) { static_cast<ParticleSettings&>(*this) = settings; }

  /// Called once each time the system comes to a stop (after stopAction is decided).
  std::function<void(ParticleSystem&)> stopped;

  /// Starts emitting (from the beginning when stopped); with children, their systems too.
  void play(bool withChildren = true);
  /// Stops emitting; live particles finish their lives unless `clear` is set.
  void stop(bool withChildren = true, bool clear = false);
  /// Removes every live particle.
  void clear(bool withChildren = true);
  /// Emits `count` particles now, playing or not.
  void emit(int count);
  /// Advances the simulation by `seconds` (what the per-frame step does with scaled time).
  void simulate(float seconds);

  /// Emitting, or stopped emitting but with live particles.
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  bool isStopped() const { return !playing_; }
  int particleCount() const { return int(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  /// The live particles for in-place changes (the physics module's collision pass).
  std::vector<Particle>& editParticles() { return particles_; }
  /// Seconds into the current cycle.
  float time() const { return cycleTime_; }

  /// Camera-facing quads of the live particles (rebuilt by the renderer per camera).
  const Mesh& buildQuads(Vec3 cameraRight, Vec3 cameraUp);
  const std::shared_ptr<Material>& drawMaterial();

  ParticleSystem();
  ParticleSystem(const ParticleSystem& other);

 protected:
  void onWake() override;
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

 private:
  void spawn(int count);
  void finish();

  std::vector<Particle> particles_;
  std::mt19937 rng_;
  float cycleTime_ = 0;
  float emitCarry_ = 0;
  bool playing_ = false;
  bool emitting_ = false;
  Mesh quads_;
  struct QuadLists {
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
  };
  QuadLists quadScratch_;
};

}  // namespace engine
