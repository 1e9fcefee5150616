/*
 * Builds the riders: a bone hierarchy whose bones carry their own body meshes, a small palette
 * texture for the colours, a rag doll, looping result poses and a sweat effect. buildRider runs
 * the steps in a fixed order, since each relies on objects made before it: colours collect the
 * renderers of skeleton and face, and the rag doll needs the bones and effectors. Bones are also
 * found by name, in the pose clips and for hands and feet, so names must agree across these
 * places. copyRider keeps one finished model per look and hands out copies, while the colour
 * lists, shared by all, come from colorSet.
 */
#include <algorithm>
#include <cmath>

#include "engine/animation/animator.h"
#include "engine/animation/controller.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "game/content/models.h"
#include "game/content/palette.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/character_editor_bind.h"

namespace models {

namespace {

// Centre of a palette cell (x 0..7, y 0..1) in the rider's texture space.
engine::Vec2 cell(int x, int y) { return {(float(x) + 0.5f) / 8.0f, (float(y) + 0.5f) / 2.0f}; }
// Sampling at a cell's centre keeps clear of its borders: cell(3, 1) is (0.4375, 0.75). The
// columns of row 0 must match the order of the colour row in riderMaterial; row 1 is skin in every
// column.
const engine::Vec2 kSkin = cell(3, 1), kLips = cell(1, 0), kUpper = cell(2, 0), kLower = cell(3, 0), kShoe = cell(4, 0),
                   kDetail = cell(5, 0), kHair = cell(6, 0), kBlack = cell(7, 0), kWhite = cell(0, 0);

// The results poses: whole-body clips on the rig's bones, looping.
std::shared_ptr<engine::AnimatorController> riderPoses() {
  static std::shared_ptr<engine::AnimatorController> controller = [] {
    // Clip tracks address bones by their path from the animator's object, which is the rider's
    // root. Each path must repeat the names and nesting used in skeleton(), so renaming or moving
    // a bone there means changing it here too.
    const std::string hips = "rider:Hips", spine = hips + "/rider:Spine", head = spine + "/rider:Head";
    const std::string larm = spine + "/rider:LeftArm", rarm = spine + "/rider:RightArm";
    const std::string lfore = larm + "/rider:LeftForeArm", rfore = rarm + "/rider:RightForeArm";
    using B = engine::AnimationClipBuilder;
    // Joy: both arms thrown up in a V and pumping, with a hop on every pump.
    auto cheering = B("Cheering")
                        .loop()
                        .euler(larm, 0, {-35, 0, 108})
                        .euler(larm, 0.4f, {-45, 0, 122})
                        .euler(larm, 0.8f, {-35, 0, 108})
                        .euler(rarm, 0, {35, 0, 108})
                        .euler(rarm, 0.4f, {45, 0, 122})
                        .euler(rarm, 0.8f, {35, 0, 108})
                        .position(hips, 0, {-0.3f, 0.95f, 0})
                        .position(hips, 0.4f, {-0.3f, 1.1f, 0})
                        .position(hips, 0.8f, {-0.3f, 0.95f, 0})
                        .euler(head, 0, {0, 0, 15})
                        .euler(head, 0.8f, {0, 0, 15})
                        .build();
    // A bow: the spine leans from -10 to -30 degrees and back within 1.4 seconds. First and last
    // keys are equal, so the loop restarts without a jump. The forearms have a single key and
    // simply hold their bend.
    auto thankful = B("Thankful")
                        .loop()
                        .euler(spine, 0, {0, 0, -10})
                        .euler(spine, 0.7f, {0, 0, -30})
                        .euler(spine, 1.4f, {0, 0, -10})
                        .euler(larm, 0, {-20, 0, 40})
                        .euler(larm, 1.4f, {-20, 0, 40})
                        .euler(rarm, 0, {20, 0, 40})
                        .euler(rarm, 1.4f, {20, 0, 40})
                        .euler(lfore, 0, {0, 0, 60})
                        .euler(rfore, 0, {0, 0, 60})
                        .build();
    // A sway of 6 degrees to either side, with the head nodding by 8 degrees at the same pace,
    // while the arms hang still on single keys.
    auto happy = B("HappyIdle")
                     .loop()
                     .euler(spine, 0, {-6, 0, 0})
                     .euler(spine, 0.6f, {6, 0, 0})
                     .euler(spine, 1.2f, {-6, 0, 0})
                     .euler(head, 0, {0, 0, -8})
                     .euler(head, 0.6f, {0, 0, 8})
                     .euler(head, 1.2f, {0, 0, -8})
                     .euler(larm, 0, {-10, 0, -60})
                     .euler(rarm, 0, {10, 0, -60})
                     .build();
    // A slumped stance that moves the spine by only 5 degrees over a four second loop; head and
    // arms keep one angle.
    auto defeat = B("Defeat")
                      .loop()
                      .euler(spine, 0, {0, 0, -25})
                      .euler(spine, 2, {0, 0, -30})
                      .euler(spine, 4, {0, 0, -25})
                      .euler(head, 0, {0, 0, -35})
                      .euler(head, 4, {0, 0, -35})
                      .euler(larm, 0, {-5, 0, -80})
                      .euler(rarm, 0, {5, 0, -80})
                      .build();
    auto c = std::make_shared<engine::AnimatorController>("RiderPoses");
    auto& base = c->addLayer("Base Layer");
    // Ride is added without a clip, unlike the four poses, whose state names equal their clip
    // names.
    base.addState("Ride");
    base.addState("Cheering", cheering);
    base.addState("Thankful", thankful);
    base.addState("HappyIdle", happy);
    base.addState("Defeat", defeat);
    return c;
  }();
  return controller;
}

// The model's authored look: its own material with a palette of the look's colours.
std::shared_ptr<engine::Material> riderMaterial(const ColorSet& set, size_t look) {
  // Each rider built gets its own material and texture, so changing one does not recolour another
  // built rider.
  auto m = std::make_shared<engine::Material>("rider");
  auto palette = std::make_shared<engine::Texture>(8, 2, engine::TextureFormat::RGB8);
  // Point filtering keeps neighbouring cells from blending into each other; with cells one pixel
  // in size, smoothing would mix the colours.
  palette->setFilterMode(engine::FilterMode::Point);
  palette->setWrapMode(engine::WrapMode::Clamp);
  // The factor and offset spread the looks over lists of different lengths. For looks 0, 1 and 2
  // the raw index is 3, 10 and 17, which gives entries 3, 0 and 2 of the five upper colours and 0,
  // 1 and 2 of the three lip colours. An empty list would mean a modulo by zero.
  auto pick = [look](const ColorList& l) { return l[(look * 7 + 3) % l.size()]; };
  const engine::Color row[8] = {engine::Color::white(), pick(set.lipColorS),    pick(set.colorA_UpS),
                                pick(set.colorB_DownS), pick(set.colorC_ShoeS), pick(set.colorD_detailS),
                                pick(set.hairColorS),   engine::Color::black()};
  for (int x = 0; x < 8; ++x) {
    palette->setPixel(x, 0, row[x]);
    palette->setPixel(x, 1, set.skinColorS[look % set.skinColorS.size()]);
  }
  palette->apply();
  m->setMainTexture(palette);
  m->setFloat("_SkinColor", 0);
  return m;
}

// The rig's bones that carry bodies of the rag doll.
struct RiderBones {
  // These pointers do not own the bones. Hands and feet are not listed; ragDoll looks them up by
  // name.
  engine::Transform *hips, *spine, *headBone, *lupper, *rupper, *lfore, *rfore, *lthigh, *rthigh, *lleg, *rleg;
};

// The skeleton under `t`, each bone with its piece of the body drawn with `material`.
RiderBones skeleton(engine::Transform* t, const std::shared_ptr<engine::Material>& material) {
  RiderBones b{};
  // Creates one bone, lets `shape` fill a mesh in that bone's own space and attaches it. The name
  // serves both the object and the mesh.
  auto part = [&, material](const char* name, engine::Transform* under, engine::Vec3 local, auto&& shape) {
    engine::Transform* bone = node(name, under, local);
    MeshBuilder m;
    shape(m);
    attachMesh(bone->gameObject(), m.build(name), material);
    return bone;
  };
  auto limb = [](engine::Vec3 to, float radius, engine::Vec2 uv) {
    // The inner lambda captures by value because limb's parameters are gone by the time part()
    // calls it. The ball at the far end covers the joint, since the next bone is placed at the
    // same `to` vector.
    return [=](MeshBuilder& m) {
      m.setFixedUv(uv);
      m.tube({0, 0, 0}, to, radius, 10);
      m.sphere(to, engine::Vec3(radius), 10);
    };
  };

  // The Cheering clip keys this same position as its low point and rises 0.15 above it, so a
  // change here has to be repeated there.
  b.hips = part("rider:Hips", t, {-0.3f, 0.95f, 0}, [](MeshBuilder& m) {
    m.setFixedUv(kLower);
    m.box({0, 0, 0}, {0.24f, 0.16f, 0.3f});
  });
  b.spine = part("rider:Spine", b.hips, {0.04f, 0.08f, 0}, [](MeshBuilder& m) {
    m.setFixedUv(kUpper);
    m.box({0.04f, 0.2f, 0}, {0.22f, 0.4f, 0.34f}, engine::quatFromEuler({0, 0, -12}));
    m.setFixedUv(kDetail);
    m.box({0.1f, 0.22f, 0}, {0.04f, 0.08f, 0.2f});  // chest number plate
  });
  b.headBone = part("rider:Head", b.spine, {0.12f, 0.5f, 0}, [](MeshBuilder& m) {
    m.setFixedUv(kSkin);
    m.sphere({0, 0.1f, 0}, {0.12f, 0.13f, 0.12f}, 16);
    // The hair ellipsoid is shifted 0.02 back, so its front ends at x 0.105 while the skin reaches
    // 0.12 and the face stays uncovered.
    m.setFixedUv(kHair);
    m.sphere({-0.02f, 0.16f, 0}, {0.125f, 0.1f, 0.125f}, 14);
  });
  constexpr engine::Vec3 kUpperArm{0.29f, -0.16f, 0.02f}, kForeArm{0.27f, -0.1f, 0.02f};
  constexpr engine::Vec3 kLeft{1, 1, -1};  // the left arm mirrors the right one across z
  // Multiplying by kLeft flips only z: the upper arm (0.29, -0.16, 0.02) becomes (0.29, -0.16,
  // -0.02). The mesh and the forearm's offset use the same vector, which keeps the elbow closed.
  b.lupper = part("rider:LeftArm", b.spine, {0.08f, 0.36f, -0.19f}, limb(kUpperArm * kLeft, 0.045f, kUpper));
  b.rupper = part("rider:RightArm", b.spine, {0.08f, 0.36f, 0.19f}, limb(kUpperArm, 0.045f, kUpper));
  b.lfore = part("rider:LeftForeArm", b.lupper, kUpperArm * kLeft, limb(kForeArm * kLeft, 0.04f, kSkin));
  b.rfore = part("rider:RightForeArm", b.rupper, kUpperArm, limb(kForeArm, 0.04f, kSkin));
  auto hand = [](MeshBuilder& m) {
    m.setFixedUv(kDetail);
    m.sphere({0, 0, 0}, engine::Vec3(0.045f), 10);
  };
  part("rider:LeftHand", b.lfore, kForeArm * kLeft, hand);
  part("rider:RightHand", b.rfore, kForeArm, hand);
  // Legs stand nearly straight at rest and reach every pedal of the catalogue from the saddle;
  // a foot's origin is the middle of its sole, the point that rides on the pedal.
  constexpr engine::Vec3 kThigh{0.05f, -0.44f, 0}, kShin{-0.05f, -0.51f, 0};
  // The x offsets of thigh and shin cancel out, so the foot hangs straight below the hip joint,
  // 0.95 down, with the knee 0.05 forward.
  b.lthigh = part("rider:LeftUpLeg", b.hips, {0.02f, -0.04f, -0.1f}, limb(kThigh, 0.065f, kLower));
  b.rthigh = part("rider:RightUpLeg", b.hips, {0.02f, -0.04f, 0.1f}, limb(kThigh, 0.065f, kLower));
  b.lleg = part("rider:LeftLeg", b.lthigh, kThigh, limb(kShin, 0.05f, kSkin));
  b.rleg = part("rider:RightLeg", b.rthigh, kThigh, limb(kShin, 0.05f, kSkin));
  auto shoe = [](MeshBuilder& m) {
    m.setFixedUv(kShoe);
    // Half the height as the y centre puts the underside at 0, the bone's origin, and the shift in
    // x makes the toe reach further forward than the heel.
    m.box({0.04f, 0.035f, 0}, {0.22f, 0.07f, 0.09f});
  };
  part("rider:LeftFoot", b.lleg, kShin, shoe);
  part("rider:RightFoot", b.rleg, kShin, shoe);
  return b;
}

// The face: eyes and lips on their own mesh, drawn with the body's material after Init.
engine::Transform* face(engine::Transform* headBone, const std::shared_ptr<engine::Material>& material) {
  // The node has no offset from the head, so the positions below are in head space, with x
  // pointing forward.
  engine::Transform* face = node("face", headBone, {0, 0, 0});
  MeshBuilder m;
  for (float z : {-0.045f, 0.045f}) {
    m.setFixedUv(kWhite);
    m.sphere({0.105f, 0.13f, z}, engine::Vec3(0.026f), 8);
    m.setFixedUv(kBlack);
    // The pupil reaches x 0.135 against 0.131 for the white of the eye, so it shows in front by a
    // thin margin.
    m.sphere({0.122f, 0.13f, z}, engine::Vec3(0.013f), 6);
  }
  m.setFixedUv(kLips);
  m.box({0.115f, 0.05f, 0}, {0.02f, 0.018f, 0.06f});
  attachMesh(face->gameObject(), m.build("face"), material);
  return face;
}

// The colour controller over the body, face and limb renderers, with the look's colours.
void riderColors(engine::GameObject* root, int look, engine::Transform* spine, engine::Transform* face) {
  CharacterColorCtr* colors = root->add<CharacterColorCtr>();
  colors->colorSet = colorSet();
  colors->_bodyRenderer = spine->gameObject()->component<engine::MeshRenderer>();
  colors->_faceRenderer = face->gameObject()->component<engine::MeshRenderer>();
  // Whatever is neither spine nor face counts as a limb, including hips and head. The search
  // covers only meshes that already exist, so this must run after skeleton() and face().
  for (engine::MeshRenderer* r : root->componentsInChildren<engine::MeshRenderer>(true))
    if (r != colors->_bodyRenderer.get() && r != colors->_faceRenderer.get()) colors->_limbRenderers.push_back(r);
  const auto set = colorSet();
  // A negative look counts as 0, and larger ones wrap around each list: look 5 takes skin 1, hair
  // 1 and upper colour 0.
  const size_t k = size_t(std::max(look, 0));
  colors->skinColor = set->skinColorS[k % set->skinColorS.size()];
  colors->hairColor = set->hairColorS[k % set->hairColorS.size()];
  colors->colorA_Up = set->colorA_UpS[k % set->colorA_UpS.size()];
}

// The five effectors the rider is glued to a bike by, and the head point.
void effectors(CharacterCtr* rider, engine::Transform* t, engine::Transform* headBone) {
  // The effectors are direct children of the rider's root, not of the bones, so they can be moved
  // independently of the limbs. The feet start at different heights, 0.15 and 0.45, like pedals on
  // opposite cranks. The head point is the head bone itself.
  rider->lhandPos = node("LHandPos", t, {0.2f, 1.0f, -0.22f});
  rider->rhandPos = node("RHandPos", t, {0.2f, 1.0f, 0.22f});
  rider->lfootPos = node("LFootPos", t, {0, 0.15f, -0.09f});
  rider->rfootPos = node("RFootPos", t, {0, 0.45f, 0.09f});
  rider->assPos = node("AssPos", t, {-0.3f, 0.92f, 0});
  rider->headPos = headBone;
}

// The rag doll: a body on every bone and effector, kept kinematic (asleep) in the models so
// nothing simulates until a rider is used; the binding tool joins limbs to effectors.
void ragDoll(engine::GameObject* root, CharacterCtr* rider, const RiderBones& b) {
  engine::Transform* t = root->transform();
  // One settings object configures all twenty bodies: eleven listed bones, four hands and feet,
  // and five effectors.
  engine::physics::RigidbodySettings asleep;
  asleep.isKinematic = true;
  asleep.mass = 3;
  for (engine::Transform* part :
       {b.hips, b.spine, b.headBone, b.lupper, b.rupper, b.lfore, b.rfore, b.lthigh, b.rthigh, b.lleg, b.rleg})
    part->gameObject()->add<engine::physics::Rigidbody>()->configure(asleep);
  for (const char* name : {"rider:LeftHand", "rider:RightHand", "rider:LeftFoot", "rider:RightFoot"}) {
    // The lookup result is used at once, so these names must exist in the skeleton. Only the feet
    // get a collider, with the same size as the shoe's box.
    engine::GameObject* bone = t->findDeep(name)->gameObject();
    bone->add<engine::physics::Rigidbody>()->configure(asleep);
    if (std::string(name).find("Foot") != std::string::npos)
      bone->add<engine::physics::BoxCollider>()->setSize({0.22f, 0.07f, 0.09f});
  }
  auto* neck = b.headBone->gameObject()->add<engine::physics::ConfigurableJoint>();
  // The spine's body is fetched here, so the loop that adds bodies to the bones has to come first.
  neck->setConnectedBody(b.spine->gameObject()->component<engine::physics::Rigidbody>());
  for (engine::Transform* effector : {rider->lhandPos.get(), rider->rhandPos.get(), rider->lfootPos.get(),
                                      rider->rfootPos.get(), rider->assPos.get()})
    effector->gameObject()->add<engine::physics::Rigidbody>()->configure(asleep);
  // The tool runs after all bodies and effectors exist, and before the loops that switch things
  // off, so that joints it adds are switched off as well.
  auto* bind = root->add<CharacterEditorBind>();
  bind->GetHandsAndFoots();
  bind->BindLH();
  bind->BindRH();
  bind->BindLF();
  bind->BindRF();
  bind->BindAss();
  bind->SetHead();
  bind->SetCharacterCtr();
  // Nobody is thrown off a bike in a race, so the rag doll stays out of the simulation (no
  // cost per physics step) until something enables its bodies, joints and colliders.
  for (auto* c : root->componentsInChildren<engine::physics::Joint>(true)) c->setEnabled(false);
  for (auto* c : root->componentsInChildren<engine::physics::Collider>(true)) c->setEnabled(false);
  // Passing true includes inactive objects in the search.
  for (auto* c : root->componentsInChildren<engine::physics::Rigidbody>(true)) c->setEnabled(false);
}

// The results poses (the animator starts switched off) and the sweat effect above the head.
void posesAndSweat(engine::GameObject* root, CharacterCtr* rider, engine::Transform* headBone) {
  auto* animator = root->add<engine::Animator>();
  animator->setController(riderPoses());
  animator->setEnabled(false);

  engine::Transform* sweat = node("sweatVFX", headBone, {0, 0.2f, 0});
  auto* ps = sweat->gameObject()->add<engine::ParticleSystem>();
  ps->configure({.startLifetime = 0.5f,
                 .startSpeed = 1.2f,
                 .startSize = 0.05f,
                 .startColor = engine::Color(0.7f, 0.88f, 1.0f, 0.9f),
                 .gravityModifier = 0.6f,
                 .maxParticles = 120,
                 .rateOverTime = 1,
                 .rateMultiplier = 0});
  rider->sweatVFX = ps;
}

}  // namespace

CharacterCtr* buildRider(int look, engine::Transform* parent) {
  engine::GameObject* root = engine::GameObject::create("Rider", parent);
  CharacterCtr* rider = root->add<CharacterCtr>();
  engine::Transform* t = root->transform();
  const auto material = riderMaterial(*colorSet(), size_t(std::max(look, 0)));
  const RiderBones bones = skeleton(t, material);
  engine::Transform* faceBone = face(bones.headBone, material);
  riderColors(root, look, bones.spine, faceBone);
  effectors(rider, t, bones.headBone);
  ragDoll(root, rider, bones);
  posesAndSweat(root, rider, bones.headBone);
  return rider;
}

CharacterCtr* copyRider(int look, engine::Transform* parent) {
  // Handles: a new runtime (tests) finds them empty and builds its own models.
  static engine::Ref<engine::GameObject> holder;
  // Indexed by look, with empty handles for looks not built yet: asking for look 4 first makes
  // five slots and fills only the last.
  static std::vector<engine::Ref<CharacterCtr>> built;
  if (!holder) {
    holder = engine::GameObject::create("RiderModels");
    holder->markSurvivesLoads();
    built.clear();
  }
  const size_t k = size_t(std::max(look, 0));
  if (built.size() <= k) built.resize(k + 1);
  if (!built[k]) {
    holder->setActive(true);  // the binding tool looks at active objects only
    built[k] = buildRider(look, holder->transform());
  }
  // Only the holder is switched off, not the rider inside it, so a copy placed under another
  // parent is not hidden by it.
  holder->setActive(false);
  engine::GameObject* copy = engine::instantiate(built[k]->gameObject(), parent);
  copy->transform()->setLocalPosition(built[k]->transform()->localPosition());
  return copy->component<CharacterCtr>();
}

std::shared_ptr<ColorSet> colorSet() {
  static std::shared_ptr<ColorSet> set = [] {
    auto s = std::make_shared<ColorSet>();
    using engine::Color;
    // The lists may differ in length, but none may be empty, because the lookups take an index
    // modulo the size.
    s->skinColorS = {Color::fromHex(0xF6D0B1), Color::fromHex(0xE0AC83), Color::fromHex(0xB97A50),
                     Color::fromHex(0x8D5524)};
    s->lipColorS = {Color::fromHex(0xD9777F), Color::fromHex(0xC05A64), Color::fromHex(0xA8434F)};
    s->colorA_UpS = {Color::fromHex(0xFF595E), Color::fromHex(0x1982C4), Color::fromHex(0x8AC926),
                     Color::fromHex(0xFFCA3A), Color::fromHex(0x6A4C93)};
    s->colorB_DownS = {Color::fromHex(0x22223B), Color::fromHex(0x4A4E69), Color::fromHex(0x1D3557),
                       Color::fromHex(0x283618)};
    s->colorC_ShoeS = {Color::fromHex(0xFFFFFF), Color::fromHex(0x111111), Color::fromHex(0xE63946)};
    s->colorD_detailS = {Color::fromHex(0xFFD166), Color::fromHex(0x06D6A0), Color::fromHex(0xEF476F),
                         Color::fromHex(0x118AB2)};
    s->hairColorS = {Color::fromHex(0x2B1B17), Color::fromHex(0x6F4E37), Color::fromHex(0xD4A017),
                     Color::fromHex(0xA52A2A)};
    return s;
  }();
  // Callers share this one object, so a change made through the pointer is seen by all of them.
  return set;
}

}  // namespace models
