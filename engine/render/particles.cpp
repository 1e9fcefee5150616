/*
 * Simulates particles on the CPU and turns the live ones into camera-facing quads. While playing_
 * is set, onUpdate passes the frame time to simulate, which ages and moves particles, removes the
 * dead, then emits through spawn. emitting_ covers only the creation of particles, so a system can
 * be playing without emitting until its last particle dies and finish runs. The renderer, where
 * the system registers while enabled, can then use buildQuads and drawMaterial to draw it.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/elementary.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {
constexpr Vec3 kGravity{0, -9.81f, 0};

// Built on the first call and then shared by every system that uses the default material.
std::shared_ptr<Texture> softDot() {
  static std::shared_ptr<Texture> dot = [] {
    constexpr int n = 32;
    auto t = std::make_shared<Texture>(n, n, TextureFormat::RGBA8);
    t->name = "particle dot";
    t->setWrapMode(WrapMode::Clamp);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Samples pixel centres mapped to -1..1: column 0 gives -0.96875 and column 16 gives
        // 0.03125, so the dot is symmetric.
        const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = std::clamp(1 - r, 0.0f, 1.0f);
        // A smoothstep of the distance from the rim: a = 0.5 gives 0.5 and a = 0.25 about 0.16.
        // Corners lie beyond radius 1 and stay fully transparent.
        t->setPixel(x, y, {1, 1, 1, a * a * (3 - 2 * a)});
      }
    t->apply();
    return t;
  }();
  return dot;
}

float pick(std::mt19937& rng, MinMax range) {
  // Handles constants and reversed ranges without drawing a random number; the standard
  // distribution requires min <= max.
  if (range.max <= range.min) return range.min;
  return std::uniform_real_distribution<float>(range.min, range.max)(rng);
}
}  // namespace

ParticleSystem::ParticleSystem() : rng_(uint32_t(Random::range(0, 0x7FFFFFFF))) {}

// Only settings and the stopped callback carry over. The copy starts without particles, not
// playing, and with its own seed so it does not mirror the original.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Component(other), ParticleSettings(other), stopped(other.stopped), rng_(uint32_t(Random::range(0, 0x7FFFFFFF))) {}

void ParticleSystem::onWake() {
  // Children are left out, since play(true) would also start systems whose own playOnAwake is off.
  if (playOnAwake) play(false);
}

void ParticleSystem::onEnable() { render::Renderer::get().add(this); }
void ParticleSystem::onDisable() { render::Renderer::get().remove(this); }

void ParticleSystem::onUpdate() {
  if (playing_) simulate(Time::deltaTime());
}

template <class F>
static void forSystems(ParticleSystem* self, bool withChildren, F&& f) {
  if (!withChildren) {
    f(self);
    return;
  }
  // The systems are listed first (calls may change the hierarchy), on the stack when there
  // are few: starting or stopping a small effect allocates nothing.
  constexpr size_t kOnStack = 16;
  ParticleSystem* few[kOnStack];
  size_t count = 0;
  auto visit = [&](auto& walk, GameObject* o) -> void {
    o->forEachComponent<ParticleSystem>([&](ParticleSystem* p) {
      // Counting goes on past the array's end without storing, so the total tells afterwards
      // whether the list is complete or the heap-based lookup is needed.
      if (count < kOnStack) few[count] = p;
      ++count;
    });
    for (Transform* child : o->transform()->children()) walk(walk, child->gameObject());
  };
  visit(visit, self->gameObject());
  if (count <= kOnStack) {
    for (size_t i = 0; i < count; ++i) f(few[i]);
    return;
  }
  for (ParticleSystem* p : self->gameObject()->componentsInChildren<ParticleSystem>(true)) f(p);
}

void ParticleSystem::play(bool withChildren) {
  forSystems(this, withChildren, [](ParticleSystem* p) {
    // The cycle restarts only if emission had ended; calling play() on an emitting system leaves
    // its timing alone.
    if (!p->emitting_) {
      p->cycleTime_ = 0;
      p->emitCarry_ = 0;
    }
    p->playing_ = true;
    p->emitting_ = true;
  });
}

void ParticleSystem::stop(bool withChildren, bool clearParticles) {
  forSystems(this, withChildren, [clearParticles](ParticleSystem* p) {
    p->emitting_ = false;
    if (clearParticles) p->particles_.clear();
    // With particles still alive, finish() is left to simulate(). The playing_ test keeps a second
    // stop() from reporting the end again.
    if (p->playing_ && p->particles_.empty()) p->finish();
  });
}

void ParticleSystem::clear(bool withChildren) {
  forSystems(this, withChildren, [](ParticleSystem* p) { p->particles_.clear(); });
}

void ParticleSystem::emit(int count) {
  spawn(count);
  // emitting_ stays as it is, so a one-off emit on a stopped system runs until those particles die
  // and then finishes normally.
  if (!playing_ && count > 0) playing_ = true;  // live particles keep the system running
}

void ParticleSystem::spawn(int count) {
  // The quality level's particle budget caps every system below its own maximum.
  const int budget = QualitySettings::current().particleBudget;
  const int cap = budget > 0 ? std::min(maxParticles, budget) : maxParticles;
  // With maxParticles 1000, a budget of 300 and 290 alive, a request for 50 yields 10. A budget of
  // 0 or less sets no limit, and a result below 1 spawns nothing.
  count = std::min(count, cap - int(particles_.size()));
  if (count <= 0) return;
  const Vec3 origin = transform()->position();
  const Quat rot = transform()->rotation();
  for (int i = 0; i < count; ++i) {
    Particle p;
    Vec3 dir, offset;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    if (shape == ParticleShape::Sphere) {
      // A uniform z with a uniform angle spreads directions evenly over the sphere, without
      // crowding at the poles.
      const float z = unit(rng_) * 2 - 1, a = unit(rng_) * 6.2831853f, r = std::sqrt(1 - z * z);
      dir = {r * math::cos(a), r * math::sin(a), z};
      // The cube root fills the ball evenly by volume: a draw of 0.125 lands at half the radius.
      offset = dir * (shapeRadius * std::cbrt(unit(rng_)));
    } else {
      const float a = unit(rng_) * 6.2831853f;
      // The square root spreads directions evenly over the cone's cross-section. The clamp to 89
      // degrees keeps the tangent finite.
      const float spread = math::tan(std::clamp(shapeAngle, 0.0f, 89.0f) * kDeg2Rad) * std::sqrt(unit(rng_));
      const float rr = shapeRadius * std::sqrt(unit(rng_));
      // The offset uses the same angle as the direction, so particles fly outward from their place
      // on the disc.
      offset = {math::cos(a) * rr, math::sin(a) * rr, 0};
      dir = normalized(Vec3(math::cos(a) * spread, math::sin(a) * spread, 1));
    }
    p.position = origin + rot * offset;
    p.checkedPosition = p.position;
    p.velocity = rot * dir * pick(rng_, startSpeed);
    p.color = startColor;
    p.size = pick(rng_, startSize);
    // The floor keeps the division by lifetime in buildQuads away from zero.
    p.lifetime = std::max(pick(rng_, startLifetime), 1e-3f);
    p.rotation = pick(rng_, startRotation);
    p.spin = pick(rng_, rotationSpeed);
    p.flip = pick(rng_, flipSpeed);
    particles_.push_back(p);
  }
}

void ParticleSystem::simulate(float seconds) {
  if (seconds <= 0 || !playing_) return;
  // Age and move the living first, so particles born this step start at the emitter.
  const Vec3 g = kGravity * gravityModifier * seconds;
  for (auto& p : particles_) {
    p.age += seconds;
    // Velocity is updated before position, so gravity already affects this step's movement.
    p.velocity += g;
    p.position += p.velocity * seconds;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  if (emitting_) {
    float remaining = seconds;
    // A long step is cut at cycle ends: with duration 5, cycleTime_ 4.9 and 0.3 seconds to go, it
    // runs 0.1, wraps if looping, then runs 0.2.
    while (remaining > 0 && emitting_) {
      const float cycleLeft = std::max(duration, 1e-3f) - cycleTime_;
      const float step = std::min(remaining, cycleLeft);
      const float from = cycleTime_, to = cycleTime_ + step;
      // The fraction of a particle left over is carried on. At 10 per second and 0.016 s steps
      // each adds 0.16, so the seventh reaches 1.12, spawns one and keeps 0.12.
      emitCarry_ += std::max(rateOverTime * rateMultiplier, 0.0f) * step;
      const int n = int(emitCarry_);
      emitCarry_ -= float(n);
      spawn(n);
      // Steps within a cycle cover disjoint [from, to) spans, so each burst fires once a cycle.
      for (const ParticleBurst& b : bursts)
        if (b.time >= from && (b.time < to || (to >= duration && b.time <= to))) spawn(b.count);
      cycleTime_ = to;
      remaining -= step;
      if (cycleTime_ >= duration) {
        if (looping) {
          cycleTime_ = 0;
        } else {
          emitting_ = false;
        }
      }
      // Stops the loop when a step makes no headway, as when duration was lowered below cycleTime_
      // mid-cycle.
      if (step <= 0) break;
    }
  }
  if (!emitting_ && particles_.empty()) finish();
}

void ParticleSystem::finish() {
  // Both flags are cleared before any listener runs, so a listener that calls play() starts a
  // fresh run.
  playing_ = false;
  emitting_ = false;
  if (stopAction == ParticleStopAction::Disable)
    gameObject()->setActive(false);
  else if (stopAction == ParticleStopAction::Destroy)
    destroy(gameObject());
  else if (stopAction == ParticleStopAction::Callback)
    gameObject()->forEachComponent<ParticleStopListener>([this](ParticleStopListener* l) {
      // Listeners that are components hear this only while active and enabled.
      if (auto* c = dynamic_cast<Component*>(l); !c || c->isActiveAndEnabled()) l->onParticleSystemStopped(*this);
    });
  if (stopped) stopped(*this);
}

const std::shared_ptr<Material>& ParticleSystem::drawMaterial() {
  if (!material) {
    // The default is stored in the material setting itself, so it is built once and later copies
    // of the system share it. A configure() call without a material clears it again.
    material = std::make_shared<Material>("particle");
    material->blend = BlendMode::Additive;
    material->cull = CullMode::Off;
    material->setMainTexture(softDot());
  }
  return material;
}

const Mesh& ParticleSystem::buildQuads(Vec3 cameraRight, Vec3 cameraUp) {
  // Built in lists kept between frames, then copied into the mesh's own: no allocation once grown.
  auto& [pos, uv, col, idx] = quadScratch_;
  pos.clear();
  uv.clear();
  col.clear();
  idx.clear();
  for (const auto& p : particles_) {
    const float life = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    // Half the side, scaled linearly over life: size 2 with endSizeMultiplier 0.5 gives 0.75 at
    // mid-life.
    const float half = p.size * (1 + (endSizeMultiplier - 1) * life) * 0.5f;
    Color c = p.color;
    // Alpha holds until 60% of life, then falls linearly; at 80% it is halved.
    if (fadeOut) c.a *= std::clamp((1 - life) / 0.4f, 0.0f, 1.0f);
    float flipScale = 1;
    // The floor of 0.15 keeps an edge-on piece visible as a thin strip.
    if (p.flip != 0) flipScale = std::max(0.15f, std::abs(math::cos(p.flip * p.age * 6.2831853f)));
    Vec3 r = cameraRight * (half * aspect), u = cameraUp * (half * flipScale);
    if (const float turn = p.rotation + p.spin * p.age; turn != 0) {
      const float a = turn * kDeg2Rad, ca = math::cos(a), sa = math::sin(a);
      // Both new axes need the old r and u, hence the temporaries. A turn of 90 degrees maps r to
      // u and u to -r.
      const Vec3 r2 = r * ca + u * sa, u2 = u * ca - r * sa;
      r = r2;
      u = u2;
    }
    const uint32_t base = uint32_t(pos.size());
    // Corners run bottom left, top left, top right, bottom right, matching the uvs below and
    // giving clockwise triangles as seen by the camera.
    pos.insert(pos.end(), {p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u});
    uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    col.insert(col.end(), {c, c, c, c});
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  // This overwrites the one mesh the system owns, so the returned reference shows these quads only
  // until the next call.
  quads_.setTriangleList(pos, uv, col, idx);
  return quads_;
}

}  // namespace engine
