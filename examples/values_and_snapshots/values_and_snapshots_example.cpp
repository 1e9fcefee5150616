// Values, animator callbacks and mesh snapshots, side by side:
//   left, a figure whose animator has an idle bob and a hop. A hop is asked for through
//   AnimatorExtend, whose callback (once the hop has played through) adds 1 to a Vc<int> score;
//   the score's listener rewrites the big label and keeps the best score in GlobalVariables;
//   right, a ball that takes dents at random spots. EditMeshSave takes a snapshot of the dented mesh,
//   the ball is stored to a JSON document, reset to a smooth sphere and loaded back: the loaded
//   copy rebuilds the dented mesh from its snapshot.
// Headless runs play a short script, so the picture shows a score, and a restored dented ball.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "engine/animation/animation.h"
#include "engine/serialize/serialize.h"
#include "engine/ui/ui.h"
#include "examples/harness/harness.h"
#include "toolkit/behaviours/mesh_snapshot/mesh_snapshot.h"
#include "toolkit/foundation/animator_helpers/animator_helpers.h"
#include "toolkit/foundation/values/values.h"

using namespace engine;

namespace {

const Vec3 kBallAt{2.2f, 1.3f, 0};
constexpr float kBallSize = 2.4f;
const Color kBallColor = Color::fromHex(0xE76F51);

// State shared by the key actions, the score listener and the per-frame update. The two -1 counts
// mean that no snapshot or store has happened yet. ballState is only text: actions set it and the
// update copies it to the ball label.
struct Scene {
  Animator* animator = nullptr;
  Pelmar::Vc<int> score;
  ui::Label* scoreLabel = nullptr;
  ui::Label* ballLabel = nullptr;
  GameObject* ball = nullptr;
  std::string document;  // the stored ball
  int dents = 0, snapshotDents = -1, storedDents = -1;
  std::string ballState = "smooth";
  std::mt19937 rng{1};
} scene;

// Both clips animate the path "Body", so the animated object needs a child of that name, and both
// rest at a height of 0.6 so that blends between them don't shift the figure.
std::shared_ptr<AnimatorController> figureController() {
  auto idle = clips::bob("Idle", "Body", {0, 0.6f, 0}, {0, 0.05f, 0}, 1.2f);
  auto hop = AnimationClipBuilder("Hop")
                 .defaultInterpolation(CurveInterpolation::Smooth)
                 .position("Body", 0, {0, 0.6f, 0})
                 .position("Body", 0.2f, {0, 1.7f, 0})
                 .position("Body", 0.4f, {0, 0.6f, 0})
                 .scale("Body", 0, {1.1f, 0.85f, 1.1f})
                 .scale("Body", 0.12f, {0.9f, 1.15f, 0.9f})
                 .scale("Body", 0.4f, {1, 1, 1})
                 .build();
  auto controller = std::make_shared<AnimatorController>("Figure");
  controller->addTrigger("Hop");
  auto& base = controller->addLayer("Base Layer");
  base.addState("Idle", idle);
  // Leaves Hop only at the end of its 0.4 s clip, with a short blend back to Idle; no trigger is
  // needed for the return.
  base.addState("Hop", hop).addTransition("Idle").exitAt(1).blend(0.1f);
  // The trigger is accepted from any state, so Idle needs no transition of its own to Hop.
  base.addAnyStateTransition("Hop").when(AnimatorCondition::trigger("Hop")).blend(0.05f);
  return controller;
}

// Only asks for the hop. The score rises later, inside the callback, and that Set is what reaches
// the listener registered at build time.
void hop() {
  Pelmar::AnimatorExtend::SetTrigger(scene.animator, "Hop", [] { scene.score.Set(scene.score.Value() + 1); });
}

// Pushes the vertices near a random direction of the ball inwards.
void dent() {
  auto* filter = scene.ball->component<MeshFilter>();
  std::shared_ptr<Mesh> mesh = filter->mesh();
  std::uniform_real_distribution<float> u(-1, 1);
  // Before normalizing, z lies between -1.6 and -0.8 and the camera sits at negative z, so the
  // direction never points away from it. The braces fix the order of the three draws, so a given
  // seed repeats the same dents.
  Vec3 dir{u(scene.rng), u(scene.rng) * 0.6f, -1.2f + 0.4f * u(scene.rng)};  // mostly facing the camera
  dir = normalized(dir);
  std::vector<Vec3> vertices = mesh->vertices();
  for (Vec3& v : vertices) {
    // The vertices lie around the mesh's own origin, so a normalized vertex is its direction from
    // the centre, and the dot product below is the cosine of its angle to the dent.
    const Vec3 n = normalized(v);
    const float closeness = n.x * dir.x + n.y * dir.y + n.z * dir.z;
    // The push fades out towards the rim: closeness 1 scales the vertex by 0.6, 0.9 by 0.8, and
    // 0.8 or less leaves it alone. The factor applies to the current position, so dents on the
    // same spot deepen: 0.6, then 0.36.
    if (closeness > 0.8f) v = v * (1 - (closeness - 0.8f) / 0.2f * 0.4f);
  }
  mesh->setVertices(std::move(vertices));
  // Normals and bounds are derived from the vertices, so both are recomputed after the new ones
  // are set; otherwise lighting and culling would follow the old shape.
  mesh->recalculateNormals();
  mesh->recalculateBounds();
  ++scene.dents;
  scene.ballState = fmt::format("{} dents", scene.dents);
}

void makeBall() {
  // The ball gets its own copy of the sphere mesh, because dent() edits the mesh in place and
  // would otherwise deform the shared sphere that the figure's head also uses.
  scene.ball =
      examples::spawn("Ball", std::make_shared<Mesh>(*examples::sphereMesh()), kBallColor, kBallAt, Vec3(kBallSize));
  scene.ball->add<Pelmar::Tools::EditMeshSave>()->SetDefault();
}

void snapshot() {
  scene.ball->component<Pelmar::Tools::EditMeshSave>()->MeshSave();
  // Remembers how many dents the snapshot holds; dents made afterwards are not part of it.
  scene.snapshotDents = scene.dents;
  scene.ballState = fmt::format("snapshot taken ({} dents)", scene.dents);
}

void store() {
  scene.document = serialize::saveText(scene.ball);
  // Takes the snapshot's count, not the current one, since loading rebuilds from the snapshot:
  // with a snapshot at 3 dents and 5 on the ball, the loaded ball reports 3.
  scene.storedDents = scene.snapshotDents;
  scene.ballState = fmt::format("stored: {} KB of JSON", scene.document.size() / 1024);
}

// Leaves the document and its stored count alone, so the ball can still be loaded back afterwards.
void reset() {
  destroy(scene.ball);
  makeBall();
  scene.dents = 0;
  scene.ballState = "reset to a smooth ball";
}

void loadBack() {
  if (scene.document.empty()) {
    scene.ballState = "nothing stored yet (W)";
    return;
  }
  auto loaded = serialize::load(scene.document);
  if (!loaded) {
    scene.ballState = "load failed: " + loaded.error();
    return;
  }
  // The old ball goes only once loading has succeeded, so a failed load leaves the current one in
  // the scene.
  destroy(scene.ball);
  scene.ball = loaded->root;
  // The engine does not store renderers; the snapshot has already rebuilt the mesh.
  scene.ball->add<MeshRenderer>()->setSharedMaterial(examples::litMaterial(kBallColor));
  // A ball stored before any snapshot has the count -1, which is shown as 0.
  scene.dents = std::max(0, scene.storedDents);
  scene.ballState = fmt::format("loaded back: {} dents rebuilt from the snapshot", scene.dents);
}

ui::Label* label(examples::Context& ctx, float fontSize, Vec2 at, Vec2 size) {
  GameObject* o = ui::createUiObject("Label", ctx.canvas()->transform());
  auto* l = o->add<ui::Label>();
  l->fontSize = fontSize;
  l->outlineWidth = 2;
  ui::rectOf(o)->place({0, 0}, at, size);
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "values_and_snapshots";
  ex.title = "Values, animator callbacks and mesh snapshots";
  ex.about =
      "a hop's animator callback raises an observable score; a dented ball's mesh snapshot survives storing "
      "to JSON and loading back";
  ex.controls = {{"H / Space", "hop (+1 when it has played)"},
                 {"click / D", "dent the ball"},
                 {"S", "take a mesh snapshot"},
                 {"W", "store the ball as JSON"},
                 {"R", "reset to a smooth ball"},
                 {"L", "load the stored ball"}};
  ex.build = [](examples::Context& ctx) {
    // Replaces the default seed before any dent is made, so a run with the same seed gets the same
    // dents.
    scene.rng.seed(uint32_t(ctx.seed()));
    ctx.camera()->transform()->setPosition({0, 3.2f, -8});
    ctx.camera()->transform()->setEulerAngles({14, 0, 0});
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x264653), {0, -0.25f, 0}, {12, 0.5f, 6});

    GameObject* figure = GameObject::create("Figure");
    figure->transform()->setPosition({-2.2f, 0, 0});
    GameObject* body = examples::spawn("Body", examples::cubeMesh(), Color::fromHex(0x2A9D8F), {0, 0.6f, 0},
                                       Vec3(0.9f, 1.2f, 0.9f), figure->transform());
    body->transform()->setLocalPosition({0, 0.6f, 0});
    // Parented to the body, so the head follows its bob, hop and squash without keys of its own.
    examples::spawn("Head", examples::sphereMesh(), Color::fromHex(0xE9ECEF), {}, Vec3(0.8f, 0.6f, 0.8f),
                    body->transform())
        ->transform()
        ->setLocalPosition({0, 0.75f, 0});
    scene.animator = figure->add<Animator>();
    scene.animator->setController(figureController());

    makeBall();

    // Read once at build: each label is centred on a fraction of this width, for example 184 to
    // 584 around 384 when it is 1280.
    const float w = float(ctx.width());
    scene.scoreLabel = label(ctx, 44, {w * 0.3f - 200, 150}, {400, 70});
    scene.ballLabel = label(ctx, 20, {w * 0.68f - 220, 160}, {440, 50});
    // Set before the listener exists, because the listener reads this value to compare it with the
    // new score.
    GlobalVariables::Set("best score", 0);
    scene.score["changed"] = [] {
      const int s = scene.score.Value();
      scene.scoreLabel->setText(fmt::format("score <color=#F4A261>{}</color>", s));
      GlobalVariables::Set("best score", std::max(s, GlobalVariables::Get<int>("best score")));
    };
    scene.score.Set(0);
    // Written directly, so the label has its text even if setting 0 over an initial 0 does not
    // count as a change.
    scene.scoreLabel->setText("score <color=#F4A261>0</color>");
  };
  ex.update = [](examples::Context& ctx) {
    const auto frame = Time::frameCount();
    if (ctx.headless()) {
      // The script's order matters: three dents, a snapshot, a store, a reset, then a load, so the
      // final ball shows 3 rebuilt dents.
      if (frame == 3 || frame == 40 || frame == 80) hop();
      if (frame == 8 || frame == 14 || frame == 20) dent();
      if (frame == 28) snapshot();
      if (frame == 34) store();
      if (frame == 44) reset();
      if (frame == 60) loadBack();
    }
    if (examples::keyDown('h') || examples::keyDown(' ')) hop();
    if (examples::keyDown('d') || examples::pointerDown()) dent();
    if (examples::keyDown('s')) snapshot();
    if (examples::keyDown('w')) store();
    if (examples::keyDown('r')) reset();
    if (examples::keyDown('l')) loadBack();

    const std::string state = AnimatorExtensions::GetCurrentStateName(scene.animator, 0);
    ctx.setStatus(
        fmt::format("figure state <color=#2A9D8F>{}</color> (hop clip {:.1f} s)   GlobalVariables "
                    "\"best score\" = <color=#F4A261>{}</color>",
                    state.empty() ? "-" : state, AnimatorExtensions::GetLength(scene.animator, "Hop"),
                    GlobalVariables::Get<int>("best score")));
    scene.ballLabel->setText(scene.ballState);
  };
  return examples::run(argc, argv, ex);
}
