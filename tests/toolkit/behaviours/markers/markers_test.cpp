/*
 * Counts the debug lines of the last rendered frame to check the marker drawing of two components,
 * with a camera in the scene and the marker switch turned on around the frame.
 */
#include "toolkit/behaviours/markers/markers.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

TEST(Markers, DrawnThroughDebugLinesOnlyWhileTheSwitchIsOn) {
  struct Case {
    bool shown;
    bool solid;
    int lines;
  };
  // A wire sphere costs 36 lines and a solid one 108; with the switch off even a solid one adds
  // none.
  const Case cases[] = {{false, true, 0}, {true, false, 36}, {true, true, 108}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Runtime rt;
    GameObject::create("cam")->add<Camera>();
    auto* pose = GameObject::create("target")->add<TargetPose>();
    pose->sphere = c.solid;
    Debug::setMarkersShown(c.shown);
    rt.frame(1.0 / 60);
    EXPECT_EQ(render::Renderer::get().lastFrame().debugLines, c.lines);
    // The switch is set by a static call, not on the Runtime, so it is put back before the next
    // case starts.
    Debug::setMarkersShown(false);
  }
}

TEST(SplitMeshToPoint, SetDefaultTakesTheMeshFilterAndMarksEveryVertex) {
  Runtime rt;
  GameObject::create("cam")->add<Camera>();
  auto* o = GameObject::create("rock");
  auto mesh = std::make_shared<Mesh>("tri");
  mesh->setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  o->add<MeshFilter>()->setSharedMesh(mesh);
  auto* split = o->add<Pelmar::SplitMeshToPoint>();
  EXPECT_FALSE(split->renderer);
  split->SetDefault();
  EXPECT_EQ(split->renderer.get(), o->component<MeshFilter>());
  Debug::setMarkersShown(true);
  rt.frame(1.0 / 60);
  Debug::setMarkersShown(false);
  // Three vertices with one solid marker of 108 lines each make 324.
  EXPECT_EQ(render::Renderer::get().lastFrame().debugLines, 3 * 108);
}

}  // namespace
