// Cameras, particles and the renderer's gathering, on the null backend.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/render.h"

using namespace engine;

namespace {
// Camera::main() finds the camera by this tag. The pose is set before the component is added, and
// the field of view is left at its default, which the corner test relies on.
Camera* makeCamera(Vec3 position, Vec3 euler, bool ortho = false) {
  auto* go = GameObject::create("cam");
  go->setTag("main");
  go->transform()->setPosition(position);
  go->transform()->setEulerAngles(euler);
  auto* c = go->add<Camera>();
  c->orthographic = ortho;
  return c;
}

// A single triangle per mesh makes the frame's triangle count equal to its mesh draws.
std::shared_ptr<Mesh> triangle() {
  auto m = std::make_shared<Mesh>("tri");
  m->setVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  m->setTriangles({0, 1, 2});
  return m;
}
}  // namespace

TEST(Camera, WorldScreenRoundTripAtAnyDepth) {
  Runtime rt;
  Screen::setSize(720, 1280);
  for (bool ortho : {false, true}) {
    Camera* c = makeCamera({1, 2, -3}, {10, 30, 0}, ortho);
    // Each point is x and y in pixels with the depth in z. They take in a corner, the centre of
    // the 720 by 1280 screen and a spot near the right edge, at depths from 1 to 55.5.
    for (Vec3 s : {Vec3(0, 0, 1), Vec3(360, 640, 10), Vec3(719, 5, 55.5f)}) {
      const Vec3 w = c->screenToWorldPoint(s);
      const Vec3 back = c->worldToScreenPoint(w);
      EXPECT_NEAR(back.x, s.x, 1e-2f) << ortho;
      EXPECT_NEAR(back.y, s.y, 1e-2f) << ortho;
      EXPECT_NEAR(back.z, s.z, 1e-3f) << ortho;
    }
    // Removed at once so that the next pass does not run with two cameras tagged main.
    destroyImmediate(c->gameObject());
  }
}

TEST(Camera, CentreRayRunsAlongForwardAndCornersMatchTheFieldOfView) {
  Runtime rt;
  Screen::setSize(720, 1280);
  Camera* c = makeCamera({0, 1, 0}, {0, 90, 0});  // looking along +x
  const Ray r = c->screenPointToRay(Vec2(360, 640));
  EXPECT_NEAR(glm::distance(r.direction, Vec3(1, 0, 0)), 0, 1e-5f);
  EXPECT_NEAR(r.origin.y, 1, 1e-5f);
  // The top edge at distance d lies d * tan(fov / 2) above the centre.
  const Vec3 top = c->viewportToWorldPoint({0.5f, 1, 10});
  // The viewport point is the middle of the top edge at depth 10. Half of the default 60 degree
  // field of view is 30, so it lies about 5.77 above the camera, whose own height of 1 is taken
  // off first.
  EXPECT_NEAR(top.y - 1, 10 * std::tan(30 * kDeg2Rad), 1e-4f);
  // A point behind the camera has a negative depth rather than a mirrored image.
  EXPECT_LT(c->worldToScreenPoint({-5, 1, 0}).z, 0);
}

TEST(Camera, MainIsTheFirstEnabledCameraTaggedMain) {
  Runtime rt;
  // An enabled camera without the tag is no fallback: main() stays null while this one is the only
  // camera.
  auto* other = GameObject::create("side")->add<Camera>();
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* main = makeCamera({0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(Camera::main(), main);
  main->setEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  main->setEnabled(true);
  // Deactivating the object hides the camera just as disabling the component does, and it drops
  // out of allCameras() too, leaving only the untagged one.
  main->gameObject()->setActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{other});
}

TEST(Renderer, DrawsWhatIsActiveEnabledAndInTheCullingMask) {
  Runtime rt;
  Camera* cam = makeCamera({0, 0, -5}, {0, 0, 0});
  auto mat = std::make_shared<Material>("lit");
  // Every object gets its own mesh but shares one material, and the renderer is returned so that
  // the test can later disable it or reach its object.
  auto place = [&](const char* name, int layer) {
    auto* go = GameObject::create(name);
    go->setLayer(layer);
    go->add<MeshFilter>()->setSharedMesh(triangle());
    auto* r = go->add<MeshRenderer>();
    r->setSharedMaterial(mat);
    return r;
  };
  place("a", 0);
  auto* hidden = place("b", 0);
  auto* onLayer3 = place("c", 3);
  hidden->setEnabled(false);
  rt.frame(1.0 / 60);
  // "a" and "c" are drawn and the disabled "b" is not.
  EXPECT_EQ(render::Renderer::get().lastFrame().meshDraws, 2);
  EXPECT_EQ(render::Renderer::get().lastFrame().triangles, 2);

  // Clearing bit 3 hides layer 3, where "c" is, so only "a" is left.
  cam->cullingMask = ~(1u << 3);
  rt.frame(1.0 / 60);
  EXPECT_EQ(render::Renderer::get().lastFrame().meshDraws, 1);

  // Back on layer 0, "c" passes the mask again. "b" was already disabled, so destroying it must
  // not change the count of 2.
  onLayer3->gameObject()->setLayer(0);
  destroy(hidden->gameObject());
  rt.frame(1.0 / 60);
  EXPECT_EQ(render::Renderer::get().lastFrame().meshDraws, 2);
  rt.frame(1.0 / 60);  // the destroyed one is gone without a trace
  EXPECT_EQ(render::Renderer::get().lastFrame().meshDraws, 2);
}

TEST(Renderer, UiListAndDebugLinesLastOneFrame) {
  Runtime rt;
  makeCamera({0, 0, -5}, {0, 0, 0});
  render::uiDrawList().addQuad({Vec2(0, 0), Vec2(0, 10), Vec2(10, 10), Vec2(10, 0)},
                               {Vec2(0), Vec2(0, 1), Vec2(1), Vec2(1, 0)}, Color32{}, nullptr);
  Debug::drawLine({0, 0, 0}, {1, 1, 1}, Color::yellow());
  // The last argument is how long the line stays, in seconds; the line above gives none and is
  // drawn for one frame only.
  Debug::drawLine({0, 0, 0}, {1, 0, 0}, Color::red(), 0.5f);
  rt.frame(1.0 / 60);
  EXPECT_EQ(render::Renderer::get().lastFrame().uiTriangles, 2);
  EXPECT_EQ(render::Renderer::get().lastFrame().debugLines, 2);
  // Drawing the frame empties the shared list, so UI must be added again for the next frame.
  EXPECT_TRUE(render::uiDrawList().empty());
  rt.frame(1.0 / 60);
  EXPECT_EQ(render::Renderer::get().lastFrame().uiTriangles, 0);
  EXPECT_EQ(render::Renderer::get().lastFrame().debugLines, 1);  // the timed one stays its half second
}

TEST(UiDrawList, QuadsWithTheSameTextureShareOneCommand) {
  render::UiDrawList list;
  auto tex = std::make_shared<Texture>(4, 4);
  const std::array<Vec2, 4> c{Vec2(0, 0), Vec2(0, 1), Vec2(1, 1), Vec2(1, 0)};
  list.addQuad(c, c, Color32{}, tex);
  list.addQuad(c, c, Color32{}, tex);
  list.addQuad(c, c, Color32{}, nullptr);
  // The texture matches the first command's, yet this quad gets a command of its own: the
  // untextured quad lies between them and the last argument differs.
  list.addQuad(c, c, Color32{}, tex, true);
  ASSERT_EQ(list.commands.size(), 3u);
  // Each quad takes 6 indices. The two joined quads use 12, the untextured one 6 more, and so the
  // third command starts at 18.
  EXPECT_EQ(list.commands[0].indexCount, 12u);
  EXPECT_EQ(list.commands[2].firstIndex, 18u);
  EXPECT_EQ(list.indices[6], 4u);  // the second quad's indices point at its own vertices
}

TEST(ParticleSystem, BurstAndRateEmitOnScaledTimeThenStopAndNotify) {
  Runtime rt;
  auto* go = GameObject::create("fx");
  auto* ps = go->add<ParticleSystem>();
  ps->looping = false;
  ps->duration = 1;
  ps->rateOverTime = 30;
  ps->rateMultiplier = 2;  // 60 a second
  ps->bursts = {{0, 25}};
  ps->startLifetime = 0.5f;
  int stops = 0;
  ps->stopped = [&](ParticleSystem&) { ++stops; };
  ps->play();
  ps->simulate(0.5f);
  // The burst at time 0 gives 25 and half a second at 30 times 2 a second gives 30 more. None has
  // outlived its 0.5 second lifetime yet.
  EXPECT_EQ(ps->particleCount(), 25 + 30);
  EXPECT_TRUE(ps->isPlaying());
  ps->simulate(0.5f);  // emission ends; the burst's particles died
  EXPECT_FALSE(ps->isEmitting());
  // The duration of 1 second is over, but particles from the second half are still alive, and the
  // callback waits for the last of them.
  EXPECT_EQ(stops, 0);
  // 0.6 seconds is longer than a lifetime, so whatever was emitted last is gone as well.
  ps->simulate(0.6f);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(stops, 1);

  // In frames the simulation runs on scaled time: at time scale 0 nothing moves on.
  ps->play();
  // Even the burst due at time 0 needs a step of scaled time, so the count stays at 0 through
  // these ten frames.
  Time::setTimeScale(0);
  for (int i = 0; i < 10; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(ps->particleCount(), 0);
  Time::setTimeScale(1);
  rt.frame(0.1);
  // The first step with time in it emits the burst of 25 and 60 a second for 0.1 seconds, which is
  // 6.
  EXPECT_EQ(ps->particleCount(), 25 + 6);
}

TEST(ParticleSystem, GravityPullsAndStopWithClearEndsAtOnce) {
  Runtime rt;
  auto* ps = GameObject::create("fx")->add<ParticleSystem>();
  // With no speed, no shape radius and no emission over time, gravity alone moves the three
  // particles emitted by hand.
  ps->startSpeed = 0;
  ps->gravityModifier = 1;
  ps->rateOverTime = 0;
  ps->shapeRadius = 0;
  ps->emit(3);
  // In ten steps with g at 9.81, moving before updating the speed gives about -4.41, and moving
  // after it about -5.40. The tolerance of 0.6 admits both.
  for (int i = 0; i < 10; ++i) ps->simulate(0.1f);
  // About g t^2 / 2 after one second, whatever the integrator's step error.
  for (const auto& p : ps->particles()) EXPECT_NEAR(p.position.y, -4.9f, 0.6f);
  bool notified = false;
  ps->stopped = [&](ParticleSystem&) { notified = true; };
  // Clearing leaves no particles to wait for, so the callback runs inside this call without
  // another simulate.
  ps->stop(true, true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(notified);
}

TEST(ParticleSystem, ACopyKeepsItsSettingsAndConfigureReplacesThemAll) {
  Runtime rt;
  auto* go = GameObject::create("fx");
  auto* ps = go->add<ParticleSystem>();
  ps->configure({.duration = 2,
                 .looping = false,
                 .startColor = Color(1, 0, 0, 1),
                 .bursts = {{0.5f, 7}},
                 .shape = ParticleShape::Sphere,
                 .stopAction = ParticleStopAction::Disable});
  int stops = 0;
  ps->stopped = [&](ParticleSystem&) { ++stops; };

  auto* copy = instantiate(go)->component<ParticleSystem>();
  ASSERT_NE(copy, ps);
  EXPECT_EQ(copy->duration, 2);
  EXPECT_FALSE(copy->looping);
  EXPECT_EQ(copy->startColor.r, 1);
  EXPECT_EQ(copy->startColor.g, 0);
  ASSERT_EQ(copy->bursts.size(), 1u);
  EXPECT_EQ(copy->bursts[0].count, 7);
  EXPECT_EQ(copy->shape, ParticleShape::Sphere);
  EXPECT_EQ(copy->stopAction, ParticleStopAction::Disable);
  copy->stop(true, true);
  // The handler was set before instantiate, so the copy carries it along with its settings and
  // counts into the same variable. The original has not been stopped.
  EXPECT_EQ(stops, 1);

  // Settings not named go back to their defaults.
  ps->configure({.rateOverTime = 3});
  EXPECT_EQ(ps->duration, 5);
  EXPECT_TRUE(ps->looping);
  EXPECT_TRUE(ps->bursts.empty());
  EXPECT_EQ(ps->rateOverTime, 3);
  EXPECT_EQ(ps->stopAction, ParticleStopAction::None);
}
