/*
 * Wires a magnifier to a camera and a raw image, runs one frame and checks that both hold the same
 * 256 x 256 image. It then destroys the magnifier's object and checks that the image goes with it.
 */
#include "toolkit/behaviours/magnifier/magnifier.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"

using namespace engine;

namespace {

TEST(MagnifyingGlass, DrawsItsCameraIntoItsOwnImageAndFreesItWhenDestroyed) {
  Runtime rt;
  auto* cam = GameObject::create("lens")->add<Camera>();
  auto* canvas = GameObject::create("canvas");
  canvas->add<ui::Canvas>();
  auto* raw = ui::createUiObject("view", canvas->transform())->add<ui::RawImage>();
  auto* glass = GameObject::create("glass")->add<MagnifyingGlass>();
  glass->size = 1.5f;
  glass->c = cam;
  glass->image = raw;
  rt.frame(1.0 / 60);
  ASSERT_TRUE(glass->renderTexture);
  EXPECT_EQ(glass->renderTexture->width(), 256);
  EXPECT_EQ(glass->renderTexture->height(), 256);
  EXPECT_TRUE(cam->orthographic);
  EXPECT_EQ(cam->orthographicSize, 1.5f);
  EXPECT_EQ(cam->targetTexture, glass->renderTexture);
  EXPECT_EQ(raw->texture, glass->renderTexture);

  // A weak pointer watches the image without keeping it alive, so its expiry proves that the
  // camera and the raw image gave up their references too.
  std::weak_ptr<RenderTexture> image = glass->renderTexture;
  destroy(glass->gameObject());
  rt.frame(1.0 / 60);
  EXPECT_TRUE(image.expired());  // the camera and the raw image live on without it
  EXPECT_FALSE(cam->targetTexture);
  EXPECT_FALSE(raw->texture);
}

}  // namespace
