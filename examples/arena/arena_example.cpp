// Arena: a turret's sector radar sweeps a floor where walkers roam on wheels; a walker seen
// long enough is caught and flashes, and the turret fires a burst of particle bullets at it.
// A hit knocks the walker over as a rag doll and plays a random hit sound at the hit point;
// bullets and sparks come from the object pool and go back to it when their effect ends.
// Gold pickups bob and spin and are collected by the walkers; a magnifier in the corner follows
// the last catch; a hand shows where the pointer is and when it presses.
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "examples/harness/harness.h"
#include "toolkit/behaviours/bullets/bullets.h"
#include "toolkit/behaviours/magnifier/magnifier.h"
#include "toolkit/behaviours/motion/motion.h"
#include "toolkit/behaviours/pointer_hands/pointer_hands.h"
#include "toolkit/behaviours/scene_hooks/scene_hooks.h"
#include "toolkit/behaviours/sector_radar/sector_radar.h"
#include "toolkit/behaviours/sound_picks/sound_picks.h"
#include "toolkit/foundation/pool/pool.h"

using namespace engine;

namespace {

// Layers are kept as numbers and turned into bits where a mask is needed: 1u << 8 gives 0x100.
// Passing the bare number as a mask would select layer 3 instead.
constexpr int kWalkerLayer = 8;
constexpr int kHandLayer = 9;
constexpr float kArena = 7.5f;  // half the floor's side
const Color kWalkerColor = Color::fromHex(0x8ECAE6), kSeenColor = Color::fromHex(0xFFD24A),
            kCaughtColor = Color::fromHex(0xE63946), kGold = Color::fromHex(0xFFC300);

// Filled by the --audio-out option and read again in build and finish; an empty string means
// nothing is captured.
std::string audioOut;

struct Arena;
Arena* arena = nullptr;

class Walker;

struct Arena {
  Pelmar::DictPool* pool = nullptr;
  GameObject* bulletTemplate = nullptr;
  GameObject* sparkTemplate = nullptr;
  SectorRadar* radar = nullptr;
  Transform* muzzle = nullptr;
  Pelmar::AudioPart hitSound;
  std::vector<Walker*> walkers;
  std::set<GameObject*> bullets, sparks;  // every copy ever handed out
  Transform* magnifierCam = nullptr;
  Transform* lastCaught = nullptr;
  int caught = 0, knocked = 0, gold = 0;

  // Every copy handed out is remembered by address. If the pool hands out the same copy again, the
  // set ignores the repeat, so it is counted once. Entries are not removed, so the copies must
  // stay alive for as long as out() may look at them.
  GameObject* take(GameObject* templ, std::set<GameObject*>& made, Vec3 at) {
    GameObject* o = pool->Create(templ);
    o->transform()->setPosition(at);
    made.insert(o);
    return o;
  }
  // A copy counts as out while its own active flag is set, whatever its parents' state. With five
  // copies made and two switched off, the result is 3.
  int out(const std::set<GameObject*>& made) const {
    return int(std::count_if(made.begin(), made.end(), [](GameObject* o) { return o->activeSelf(); }));
  }
};

// A walker: rolls on two wheels after its navigation agent, shows when the radar sees it, flashes
// when caught and falls over as a rag doll when a bullet hits it.
class Walker : public Component, public ISectorRadarTarget, public Pelmar::IGunDamage {
 public:
  NavMeshAgent* agent = nullptr;
  Pelmar::RogdollToggle* doll = nullptr;
  std::vector<std::pair<Transform*, Vec3>> parts;  // rag-doll parts and their standing places
  bool seen = false;
  // Both are countdowns in seconds. A walker is lying while down is above 0; the turret, the coins
  // and the click handler test this before they use a walker.
  float flash = 0, down = 0;

  void OnRadarScan() override { seen = true; }
  void OutRadarScan() override { seen = false; }
  // The spark and the sound come with every hit, but the fall happens once. If all three bullets
  // of a burst strike, that makes three sparks, three sounds and one knock-over.
  void Hit(float damage, Vec3 position, PersonDeadType type) override {
    (void)damage, (void)type;
    GameObject* spark = arena->take(arena->sparkTemplate, arena->sparks, position);
    spark->component<ParticleSystem>()->play();
    arena->hitSound.PlayAudio(position, false);
    // A hit on a lying walker stops here, so it neither raises the count again nor restarts the
    // 2.5 seconds on the floor.
    if (down > 0) return;
    ++arena->knocked;
    down = 2.5f;
    // The agent goes off before the doll takes over, so that navigation does not steer the walker
    // while its parts tumble. standUp() undoes the two in the opposite order.
    agent->setEnabled(false);
    doll->Toggle(true);
    // The push of the hit: the parts fly off along the bullet's way.
    for (auto& [t, rest] : parts)
      if (auto* rb = t->gameObject()->component<physics::Rigidbody>())
        rb->addForce(glm::normalize(position - arena->muzzle->position() + Vec3(0, 0.5f, 0)) * 4.0f,
                     physics::ForceMode::VelocityChange);
  }
  void caughtNow() {
    flash = 0.6f;
    ++arena->caught;
  }

 protected:
  void onUpdate() override {
    const float dt = Time::deltaTime();
    // The subtraction happens inside the test, so standUp() runs just once, in the frame where the
    // timer crosses zero: 0.01 less a step of 0.016 gives -0.006. The value may stay slightly
    // negative, which is why standing is tested as down <= 0 and not as equality.
    if (down > 0 && (down -= dt) <= 0) standUp();
    if (down <= 0 && agent->isActiveAndEnabled() && !agent->hasPath()) {
      Vec3 p;
      // When no random point is found, the agent still has no path, so the next frame tries again.
      if (NavMesh::randomPoint(p)) agent->setDestination(p);
    }
    flash = std::max(0.0f, flash - dt);
    // The flash is cut into steps of 1/12 second and the even ones are red. Starting from 0.6, the
    // product runs from 7.2 down, so step 7 shows the normal colour, step 6 red, and so on to step
    // 0, which is red: four blinks. Without the flash > 0 test, a walker at rest would sit in step
    // 0 and stay red.
    const bool blink = flash > 0 && int(flash * 12) % 2 == 0;
    // Red for a blink or a fall wins over the seen colour, which wins over the plain one.
    const Color c = blink || down > 0 ? kCaughtColor : seen ? kSeenColor : kWalkerColor;
    for (auto& [t, rest] : parts) examples::setColor(t->gameObject(), c);
    // Cleared only after the colour is chosen, so the seen colour lasts while the radar keeps
    // reporting the walker between updates and drops out by itself when the reports stop.
    seen = false;
  }

 private:
  // The parts are put back at their places relative to the root, so the walker rises where its
  // root is and not where the parts flew. The doll is switched off first so that physics no longer
  // drives the parts while they are reset.
  void standUp() {
    doll->Toggle(false);
    for (auto& [t, rest] : parts) {
      t->setLocalPosition(rest);
      // The quaternion is written w first, so this is the identity: upright, with no turn against
      // the root.
      t->setLocalRotation(Quat(1, 0, 0, 0));
    }
    agent->setEnabled(true);
    // Caught walkers are passed over by the radar; one back on its wheels may be caught again.
    auto& pass = arena->radar->passTargets;
    // A walker knocked over by a stray bullet may have no entry here, in which case nothing is
    // erased.
    std::erase_if(pass, [this](const Ref<Transform>& t) { return t.get() == transform(); });
  }
};

// The turret: hears the radar's catches and fires a burst of three bullets at each.
class Turret : public Component, public ISectorRadarListener {
 public:
  // Refuses anything without a Walker and any walker already lying. An accepted catch only queues
  // its shots; onUpdate() fires them when their waits run out.
  bool CatchPerson(Transform* person) override {
    auto* w = person->gameObject()->component<Walker>();
    if (!w || w->down > 0) return false;
    w->caughtNow();
    arena->lastCaught = person;
    // The waits are 0, 0.08 and 0.16 seconds. Each shot holds a Ref rather than a plain pointer,
    // because the target could be gone before its turn comes.
    for (int shot = 0; shot < 3; ++shot) burst_.push_back({float(shot) * 0.08f, Ref<Transform>(person)});
    return true;
  }

 protected:
  void onUpdate() override {
    // All waits are lowered before any shot is fired, so shots from several catches run side by
    // side. A single long frame of 0.2 seconds releases a whole burst at once.
    for (auto& s : burst_) s.wait -= Time::deltaTime();
    for (auto it = burst_.begin(); it != burst_.end();) {
      if (it->wait > 0) {
        ++it;
        continue;
      }
      // A shot whose target no longer exists is dropped without firing; it is erased either way.
      if (Transform* target = it->target.get()) fire(target);
      // erase() invalidates the iterator, so the loop goes on from the one it returns and advances
      // by itself only for shots still waiting.
      it = burst_.erase(it);
    }
  }

 private:
  struct Shot {
    float wait;
    Ref<Transform> target;
  };
  std::vector<Shot> burst_;

  void fire(Transform* target) {
    const Vec3 from = arena->muzzle->position();
    GameObject* b = arena->take(arena->bulletTemplate, arena->bullets, from);
    // A walker's root stands at floor level. Aiming 0.9 above it meets the torso, which spans 0.45
    // to 1.15 (centre 0.8, height 0.7).
    b->transform()->lookAt(target->position() + Vec3(0, 0.9f, 0));
    b->component<Pelmar::BulletParticleSystem>()->Fire(1u << kWalkerLayer, target, 1, 16, PersonDeadType::Shoot);
  }
};

// Gold that bobs and spins until a walker rolls over it; it comes back elsewhere a moment later.
class Coin : public Component, public Pelmar::IGoldStuff {
 public:
  void Spend(Transform* target) override {
    (void)target;
    ++arena->gold;
    gameObject()->setActive(false);
  }

 protected:
  void onUpdate() override {
    const Vec3 p = transform()->position();
    for (Walker* w : arena->walkers) {
      const Vec3 q = w->transform()->position();
      // Distance is measured on the floor only, since the coin bobs above it. A walker 0.6 away in
      // x and 0.5 in z is at about 0.78 and collects the coin. Lying walkers collect nothing.
      if (w->down <= 0 && std::hypot(p.x - q.x, p.z - q.z) < 0.8f) {
        Spend(w->transform());
        Vec3 next;
        // If no random point is found, the coin falls back to a fixed place in front of the
        // turret's starting direction.
        if (!NavMesh::randomPoint(next)) next = {0, 0, 3};
        GameObject* self = gameObject();
        // Delayed calls keep running while their object is inactive.
        invoke("respawn", 2, [self, next] {
          // Only x and z come from the chosen point, which lies on the floor; the coin keeps its
          // own height so that it does not sink into it.
          self->transform()->setPosition({next.x, self->transform()->position().y, next.z});
          self->setActive(true);
        });
        // Leaving at once keeps a second walker in reach from collecting the same coin in this
        // frame and queuing a second return.
        return;
      }
    }
  }
};

// Build asks for kinds 0 to 2; any number other than 0 or 1 gives the clank.
ClipRef hitClip(int kind) {
  using namespace audio::synth;
  switch (kind) {
    case 0:
      return make("hit-thud", {tone(Wave::Sine, 160, 0.16f).to(60).gain(0.6f).shape(0.002f, 0.05f, 0.4f, 0.08f)});
    case 1:
      return make("hit-crack", {noise(0.09f, 7).gain(0.45f).highpass(1800).shape(0.001f, 0.03f, 0.3f, 0.05f),
                                tone(Wave::Square, 420, 0.07f).to(210).gain(0.2f)});
    default:
      return make("hit-clank", {tone(Wave::Triangle, 880, 0.2f).gain(0.35f).shape(0.001f, 0.04f, 0.3f, 0.12f),
                                tone(Wave::Triangle, 1320, 0.14f).gain(0.2f)});
  }
}

std::shared_ptr<Material> blended(Color c, BlendMode mode, const char* shader = "unlit") {
  auto m = std::make_shared<Material>(shader);
  m->setColor(c);
  m->blend = mode;
  // With culling off, a flat shape such as the radar's sector shows from both sides, whichever way
  // its triangles are wound.
  m->cull = CullMode::Off;
  return m;
}

// Both templates are switched off before their particle systems are added, so they never play
// themselves and serve only as patterns for the pool.
void buildTemplates(Arena& a) {
  a.pool = GameObject::create("Pool")->add<Pelmar::DictPool>();

  // The status line looks up the pool's queue under this same text, and the spark's likewise;
  // change the name in both places or the queued count reads 0.
  a.bulletTemplate = GameObject::create("Bullet");
  a.bulletTemplate->setActive(false);
  auto* bps = a.bulletTemplate->add<ParticleSystem>();
  // With no rate and no bursts, the system emits nothing by itself and the particle has to come
  // from Fire(). It collides with walkers and with layer 0, and a lifetime loss of 1 ends it at
  // its first contact.
  bps->configure({.duration = 0.05f,
                  .looping = false,
                  .playOnAwake = false,
                  .startLifetime = 1.2f,
                  .startSize = 0.45f,
                  .startColor = Color::fromHex(0xFF9F1C),
                  .rateOverTime = 0,
                  .shapeAngle = 0,
                  .shapeRadius = 0,
                  .fadeOut = false,
                  .collision = {.enabled = true, .collidesWith = (1u << kWalkerLayer) | 1u, .lifetimeLoss = 1}});
  auto* bullet = a.bulletTemplate->add<Pelmar::BulletParticleSystem>();
  bullet->particleSystem = bps;
  a.bulletTemplate->add<Pelmar::ParticleSystemDestroyListener>()->ps = bps;

  a.sparkTemplate = GameObject::create("Spark");
  a.sparkTemplate->setActive(false);
  auto* sps = a.sparkTemplate->add<ParticleSystem>();
  // Unlike the bullet, this one carries its own burst: 28 particles at time 0, as soon as Hit()
  // plays it.
  sps->configure({.duration = 0.1f,
                  .looping = false,
                  .playOnAwake = false,
                  .startLifetime = {0.25f, 0.5f},
                  .startSpeed = {1.5f, 4},
                  .startSize = {0.12f, 0.25f},
                  .startColor = Color::fromHex(0xFFE066),
                  .gravityModifier = 0.6f,
                  .rateOverTime = 0,
                  .bursts = {{0, 28}},
                  .shape = ParticleShape::Sphere,
                  .shapeRadius = 0.05f});
  a.sparkTemplate->add<Pelmar::ParticleSystemDestroyListener>()->ps = sps;
}

Walker* buildWalker(Vec3 at) {
  auto* root = GameObject::create("Walker");
  root->setActive(false);  // built whole, then woken: the rag-doll switch finds every part
  root->setLayer(kWalkerLayer);
  root->transform()->setPosition(at);
  root->add<Animator>();
  auto* capsule = root->add<physics::CapsuleCollider>();
  // The capsule reaches from 0.1 to 1.6 above the floor, which encloses the torso and the head,
  // whose top is at 1.55.
  capsule->setCenter({0, 0.85f, 0});
  capsule->setRadius(0.35f);
  capsule->setHeight(1.5f);
  // The agent and the doll are still null at this point. onUpdate() uses both without a check, so
  // they must be set before the root is woken below.
  auto* w = root->add<Walker>();
  struct Part {
    const char* name;
    Vec3 at, size;
  };
  for (const Part& p :
       {Part{"Torso", {0, 0.8f, 0}, {0.5f, 0.7f, 0.32f}}, Part{"Head", {0, 1.38f, 0}, {0.34f, 0.34f, 0.34f}}}) {
    GameObject* part =
        examples::spawn(p.name, examples::cubeMesh(), kWalkerColor, {0, 0, 0}, p.size, root->transform());
    part->transform()->setLocalPosition(p.at);
    // The layer is set on each part as well as on the root, so that masks for walkers also match
    // the parts' own colliders.
    part->setLayer(kWalkerLayer);
    part->add<physics::BoxCollider>();
    part->add<physics::Rigidbody>()->setMass(2);
    // The offset is stored beside the part because standUp() needs it after physics has moved the
    // part.
    w->parts.push_back({part->transform(), p.at});
  }
  w->agent = root->add<NavMeshAgent>();
  w->agent->radius = 0.4f;
  w->agent->speed = 1.6f;
  w->agent->stoppingDistance = 0.2f;
  for (float side : {-0.3f, 0.3f}) {
    GameObject* wheel = examples::spawn("Wheel", examples::cubeMesh(), Color::fromHex(0x264653), {0, 0, 0},
                                        {0.08f, 0.36f, 0.36f}, root->transform());
    // The centre sits at half the wheel's height of 0.36, so the wheel just touches the floor.
    // Wheels are not added to parts: they keep their colour and are not pushed or reset.
    wheel->transform()->setLocalPosition({side, 0.18f, 0});
    wheel->add<WheelAgentRotate>()->agent = w->agent;
  }
  w->doll = root->add<Pelmar::RogdollToggle>();
  root->setActive(true);
  return w;
}

void buildCoin(Vec3 at) {
  GameObject* coin = examples::spawn("Gold", examples::sphereMesh(), kGold, at, {0.5f, 0.5f, 0.12f});
  coin->add<Pelmar::FloatingStuff>()->Set(0.3f, 3, 0);
  auto* spin = coin->add<Pelmar::RotateSelf>();
  spin->aroundSelf = true;
  spin->running = true;
  spin->maxSpeed = 200;
  spin->addSpeed = 4;
  coin->add<Coin>();
}

void buildMagnifier(examples::Context& ctx, Arena& a) {
  auto* camObject = GameObject::create("Magnifier camera");
  camObject->transform()->setPosition({0, 12, 0});
  camObject->transform()->setEulerAngles({90, 0, 0});
  auto* cam = camObject->add<Camera>();
  cam->backgroundColor = Color::fromHex(0x1D3557);
  cam->cullingMask &= ~(1u << kHandLayer);
  a.magnifierCam = camObject->transform();

  GameObject* frame = ui::createUiObject("Magnifier frame", ctx.canvas()->transform());
  frame->add<ui::Image>()->setRounded(14, Color::fromHex(0xF1FAEE));
  ui::rectOf(frame)->place({1, 1}, {-20, -150}, {276, 276});
  GameObject* view = ui::createUiObject("Magnifier", frame->transform());
  auto* raw = view->add<ui::RawImage>();
  // The view is 256 wide inside a frame of 276, which leaves a border of 10 on each side.
  ui::rectOf(view)->place({0.5f, 0.5f}, {0, 0}, {256, 256});

  auto* glass = GameObject::create("MagnifyingGlass")->add<MagnifyingGlass>();
  glass->size = 2.2f;
  glass->c = cam;
  glass->image = raw;
}

// The recording hand is drawn by a camera of its own that looks straight along +z (the hand
// stands at its object's depth in front of the main camera), far from the arena, over the frame.
void buildHand(examples::Context& ctx) {
  const uint32_t handLayer = 1u << kHandLayer;
  ctx.camera()->cullingMask &= ~handLayer;
  // The main tag moves to the hand's camera, so a lookup by tag no longer finds the arena's
  // camera. Code that needs the arena's view must take it from the context.
  ctx.camera()->gameObject()->setTag("");
  // The listener sits on the arena's camera, since the hand's camera stands 100 units off to the
  // side and hits would be heard from there.
  ctx.camera()->gameObject()->add<AudioListener>();
  auto* handCamObject = GameObject::create("Hand camera");
  handCamObject->setTag(Camera::kMainTag);
  handCamObject->transform()->setPosition({100, 0, -10});
  auto* handCam = handCamObject->add<Camera>();
  handCam->cullingMask = handLayer;
  // Only depth is cleared and the camera's order is raised, so the hand is drawn over the finished
  // arena picture instead of wiping it.
  handCam->clearFlags = CameraClearFlags::Depth;
  handCam->depth = 10;
  GameObject* normal =
      examples::spawn("Hand", examples::sphereMesh(), Color::fromHex(0xF1FAEE), {0, 0, 0}, Vec3(0.45f));
  GameObject* click =
      examples::spawn("Hand pressing", examples::sphereMesh(), Color::fromHex(0xE63946), {0, 0, 0}, Vec3(0.3f));
  normal->setLayer(kHandLayer);
  click->setLayer(kHandLayer);
  click->setActive(false);
  auto* hand = GameObject::create("RecorderHand")->add<RecorderHand>();
  hand->transform()->setPosition({100, 0, 0});
  hand->normal = normal;
  hand->click = click;
  hand->offset = {0, 0, 0};
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "arena";
  ex.title = "Arena: radar, particle bullets, rag dolls";
  ex.about =
      "a turret's sector radar catches walkers and shoots them over with pooled particle bullets; gold bobs and "
      "spins; magnifier and pointer hand";
  ex.controls = {{"click", "walkers head for the point"}, {"M", "the markers switch (radar rays)"}};
  // The parser returns a complaint for an empty file name and an empty string when the name is
  // accepted.
  ex.options = {{"--audio-out", "FILE", "write what is heard to a WAV file", [](const std::string& v) -> std::string {
                   audioOut = v;
                   return v.empty() ? "needs a file name" : "";
                 }}};
  ex.build = [](examples::Context& ctx) {
    // Static, because the components and the later callbacks reach it through the global pointer
    // long after build has returned. The pointer is set before any component is made, as they use
    // it without a null check.
    static Arena a;
    arena = &a;
    // A capture takes the place of the sound device, and a headless run without a capture opens
    // neither. A capture that cannot start is reported and the example goes on.
    if (!audioOut.empty()) {
      if (auto capture = audio::captureTo(audioOut, audio::Mixer::Null); !capture)
        std::fprintf(stderr, "example_arena: no audio capture: %s\n", capture.error().c_str());
    } else if (!ctx.headless()) {
      (void)audio::useOpenAlDevice();  // silent without a device; the backend says why in the log
    }
    for (int kind = 0; kind < 3; ++kind) a.hitSound.audioClips.push_back(hitClip(kind));
    a.hitSound.audioVolume = 0.8f;
    a.hitSound.pitchRange = {0.85f, 1.2f};

    ctx.camera()->transform()->setPosition({0, 15, -12.5f});
    ctx.camera()->transform()->setEulerAngles({52, 0, 0});
    // The slab is 0.1 thick and centred at -0.05, so its top lies exactly at height 0, where the
    // walkers and the navigation plane are.
    GameObject* floor = examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x2A9D8F), {0, -0.05f, 0},
                                        {2 * kArena, 0.1f, 2 * kArena});
    floor->add<physics::BoxCollider>();
    // Navigation is baked from this plane and not from the visible slab, so both sizes must change
    // together. It has to exist before the bake.
    GameObject::create("Floor source")->add<NavMeshSource>()->setPlane({2 * kArena, 2 * kArena});
    NavBuildSettings settings;
    // Matches the radius given to the walkers' agents, so the baked mesh keeps them their own
    // width from the edge.
    settings.agentRadius = 0.4f;
    // Baked before the walkers are built, because their agents and the random points depend on the
    // mesh. A failure ends build with an exception.
    if (!NavMesh::bake(settings)) throw std::runtime_error("the navigation mesh did not bake");

    buildTemplates(a);

    GameObject* turret = GameObject::create("Turret");
    examples::spawn("Turret base", examples::cubeMesh(), Color::fromHex(0x495057), {0, 0.4f, 0}, {1, 0.8f, 1},
                    turret->transform());
    examples::spawn("Turret barrel", examples::cubeMesh(), Color::fromHex(0x343A40), {0, 0.9f, 0.45f},
                    {0.2f, 0.2f, 0.9f}, turret->transform());
    auto* spin = turret->add<Pelmar::RotateSelf>();
    spin->aroundSelf = true;
    spin->running = true;
    spin->maxSpeed = 50;
    spin->addSpeed = 2;
    turret->add<Turret>();
    // The muzzle and the radar are children of the turret, so they turn with it and the muzzle's
    // world position is right at each shot.
    GameObject* muzzle = GameObject::create("Muzzle", turret->transform());
    muzzle->transform()->setLocalPosition({0, 1, 0.6f});
    a.muzzle = muzzle->transform();
    GameObject* radarObject = GameObject::create("Radar", turret->transform());
    radarObject->transform()->setLocalPosition({0, 0.02f, 0});  // just over the floor
    a.radar = radarObject->add<SectorRadar>();
    a.radar->layerMask = 1u << kWalkerLayer;
    // Every candidate outside the sector restarts the one counter, so the search reaches ahead
    // rather than all round the turret.
    a.radar->angle = 100;
    a.radar->radius = 5;
    a.radar->maxDistance = 2.5f;
    a.radar->segments = 60;
    a.radar->mat = blended({1, 0.25f, 0.2f, 0.5f}, BlendMode::Alpha);

    // The walkable area ends about 7.1 from the centre on each axis (7.5 less the agent radius of
    // 0.4), so starts have to stay inside that; the farthest here is 6.5.
    const Vec3 starts[] = {{0.6f, 0, 3},     {-1.2f, 0, 2.2f}, {-5, 0, -4}, {5, 0, -5},
                           {6.5f, 0, -1.5f}, {-6, 0, 3.5f},    {2, 0, -6}};
    for (Vec3 s : starts) a.walkers.push_back(buildWalker(s));
    const Vec3 coins[] = {{-4, 0.5f, 4}, {3, 0.5f, -1}, {-2, 0.5f, -2.5f}, {5.5f, 0.5f, 5}, {-6, 0.5f, 1}};
    for (Vec3 c : coins) buildCoin(c);
    buildMagnifier(ctx, a);
    buildHand(ctx);
    if (ctx.headless()) {
      // Where the picture shows the hand: over the floor in front of the turret, pressing at the end.
      input::queue({input::Event::Kind::PointerMove, 0, {float(ctx.width()) * 0.66f, float(ctx.height()) * 0.36f}});
    }
  };
  ex.update = [](examples::Context& ctx) {
    Arena& a = *arena;
    if (ctx.headless() && Time::frameCount() == 80)
      input::queue({input::Event::Kind::PointerDown, 0, {float(ctx.width()) * 0.66f, float(ctx.height()) * 0.36f}});
    if (examples::keyDown('m')) Debug::setMarkersShown(!Debug::markersShown());
    // The press queued for a headless run is meant for the hand alone; without this test it would
    // also send the walkers to that point. A click that misses the floor plane gives no point, and
    // lying walkers are passed over because their agents are off.
    if (!ctx.headless() && examples::pointerDown())
      if (auto p = ctx.pointerOnPlane(0))
        for (Walker* w : a.walkers)
          if (w->down <= 0) w->agent->setDestination(*p);
    // The magnifier looks down on the last catch (the turret until then).
    const Vec3 look = a.lastCaught ? a.lastCaught->position() : a.muzzle->position();
    a.magnifierCam->setPosition({look.x, 12, look.z});
    // Uses find() so that asking does not add an entry; before any copy has come back there may be
    // none, which counts as 0.
    const auto queued = [&](const char* tag) {
      auto it = a.pool->recycle.find(tag);
      return it == a.pool->recycle.end() ? 0 : int(it->second.size());
    };
    ctx.setStatus(fmt::format(
        "caught <color=#FFD24A>{}</color>  knocked over <color=#E63946>{}</color>  gold <color=#FFC300>{}</color>\n"
        "pool: bullets {} out, {} queued   sparks {} out, {} queued",
        a.caught, a.knocked, a.gold, a.out(a.bullets), queued("Bullet"), a.out(a.sparks), queued("Spark")));
  };
  ex.finish = [](examples::Context&) {
    if (audioOut.empty()) return;
    if (auto saved = audio::finishCapture(); !saved)
      std::fprintf(stderr, "example_arena: audio capture: %s\n", saved.error().c_str());
  };
  return examples::run(argc, argv, ex);
}
