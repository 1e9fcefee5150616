// Draws tiny scenes through a real GL context (offscreen, Mesa llvmpipe) and checks pixels.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

// Each test gets its own Runtime, a 64 by 64 offscreen context, one camera and one light. A test
// adds quads, calls draw() and compares single pixels, so the pixel coordinates in the tests
// depend on that size.
class GlScene : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_ = std::make_unique<Runtime>();
    // The skip returns from SetUp at once and the test body does not run, so camera_ may stay null
    // here. TearDown still runs.
    if (auto opened = platform::openOffscreen(64, 64); !opened)
      GTEST_SKIP() << "no offscreen GL context: " << opened.error();
    auto& s = renderSettings();
    // Sky and ground get the same colour, so the ambient part does not depend on where a normal
    // points.
    s.ambientSky = s.ambientGround = {0.2f, 0.2f, 0.2f, 1};
    auto* camObject = GameObject::create("cam");
    camObject->setTag("main");
    camera_ = camObject->add<Camera>();
    camera_->backgroundColor = Color::blue();
    auto* light = GameObject::create("sun")->add<Light>();
    light->intensity = 0.5f;  // shines along +z, straight onto quads that face the camera
  }
  void TearDown() override {
    // The runtime goes before the context is closed, so whatever it tears down can still reach GL.
    rt_.reset();
    platform::close();
  }

  // A quad at depth 5 facing the camera, `half` units across each way.
  GameObject* quad(float half, std::shared_ptr<Material> material, float z = 5) {
    auto mesh = std::make_shared<Mesh>("quad");
    // Bottom left, top left, top right, bottom right: clockwise as the camera sees it, which makes
    // the computed normals point back along -z.
    mesh->setVertices({{-half, -half, z}, {-half, half, z}, {half, half, z}, {half, -half, z}});
    mesh->setUVs(0, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->setUVs(1, {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->setTriangles({0, 1, 2, 0, 2, 3});
    // Must follow both the vertices and the triangles, because the normals are derived from them.
    mesh->recalculateNormals();
    auto* go = GameObject::create("quad");
    go->add<MeshFilter>()->setSharedMesh(mesh);
    go->add<MeshRenderer>()->setSharedMaterial(std::move(material));
    return go;
  }

  // Rows are stored one after another from the bottom, so in a 64 wide frame (32, 32) is element
  // 32 * 64 + 32 = 2080. x and y must lie inside the frame.
  Color32 pixel(const Texture& frame, int x, int y) { return frame.pixels32()[size_t(y) * frame.width() + x]; }

  // Compares red, green and blue only; alpha is not checked. `where` names the spot in the failure
  // message.
  void expectPixel(Color32 got, Color32 want, int tolerance, const char* where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
  }

  // Runs one frame of 1/60 s, then reads the result back. The null check does not stop the test,
  // so callers assert on the returned pointer before using it.
  std::shared_ptr<Texture> draw() {
    rt_->frame(1.0 / 60);
    auto frame = render::readLastFrame();
    EXPECT_NE(frame, nullptr);
    return frame;
  }

  std::unique_ptr<Runtime> rt_;
  Camera* camera_ = nullptr;
};

}  // namespace

TEST_F(GlScene, LitQuadShowsDiffusePlusAmbientOverTheBackground) {
  auto mat = std::make_shared<Material>("lit");
  mat->setColor(Color::red());
  quad(1, mat);
  auto frame = draw();
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width(), 64);
  // red x (ambient 0.2 + light 0.5 x full diffuse) = 0.7
  expectPixel(pixel(*frame, 32, 32), {179, 0, 0, 255}, 4, "centre");
  // The quad reaches about 32 * 1 / 2.89 = 11 pixels from the centre, so the corner shows bare
  // background.
  expectPixel(pixel(*frame, 1, 1), {0, 0, 255, 255}, 1, "corner");
}

TEST_F(GlScene, TextureRowsAreBottomUpOnScreenToo) {
  auto tex = std::make_shared<Texture>(2, 2, TextureFormat::RGB8);
  // Point filtering keeps each texel a solid block; blending between texels would spoil the exact
  // colours checked below.
  tex->setFilterMode(FilterMode::Point);
  tex->setWrapMode(WrapMode::Clamp);
  tex->setPixel(0, 0, Color::green());  // bottom left
  tex->setPixel(1, 1, Color::white());  // top right
  tex->apply();
  auto mat = std::make_shared<Material>("unlit");
  mat->setMainTexture(tex);
  // Fill the view: at depth 5 with a 60 degree view the half height is 5 tan 30 = 2.89.
  quad(4, mat);
  auto frame = draw();
  ASSERT_TRUE(frame);
  expectPixel(pixel(*frame, 16, 16), {0, 255, 0, 255}, 1, "bottom left");
  expectPixel(pixel(*frame, 48, 48), {255, 255, 255, 255}, 1, "top right");
  expectPixel(pixel(*frame, 48, 16), {0, 0, 0, 255}, 1, "bottom right");

  // A block write plus apply shows on the next frame (the partial upload path).
  std::vector<Color> block(1, Color::red());
  // Texel (1, 0) is the bottom right one, which was never set and read black in the first frame.
  tex->setPixels(1, 0, 1, 1, block);
  tex->apply();
  frame = draw();
  expectPixel(pixel(*frame, 48, 16), {255, 0, 0, 255}, 1, "bottom right after the block write");
}

TEST_F(GlScene, NearerGeometryHidesFartherAndUiDrawsOverAll) {
  auto far = std::make_shared<Material>("unlit");
  far->setColor(Color::green());
  auto near = std::make_shared<Material>("unlit");
  near->setColor(Color::red());
  quad(1, near, 4);  // drawn first, in front
  // The near quad covers about 32 / (4 tan 30) = 14 pixels from the centre, so a point 16 pixels
  // up misses it but still hits this one, which reaches about 18.
  quad(2, far, 6);
  // Queued before draw() so the coming frame includes it. It covers the 8 by 8 pixels in the
  // bottom left corner.
  render::uiDrawList().addQuad({Vec2(0, 0), Vec2(0, 8), Vec2(8, 8), Vec2(8, 0)},
                               {Vec2(0), Vec2(0, 1), Vec2(1), Vec2(1, 0)}, Color32{255, 255, 0, 255}, nullptr);
  auto frame = draw();
  ASSERT_TRUE(frame);
  expectPixel(pixel(*frame, 32, 32), {255, 0, 0, 255}, 1, "near quad");
  // The far quad (2 units at depth 6) spans about 64 * 2 / (2 * 6 tan 30) / 2 pixels each way.
  expectPixel(pixel(*frame, 32, 32 + 16), {0, 255, 0, 255}, 1, "far quad around the near one");
  expectPixel(pixel(*frame, 3, 3), {255, 255, 0, 255}, 1, "UI in the corner");
}

TEST_F(GlScene, BikePaintAddsOverTheBaseByItsCoverageAndLockedBikesGoDark) {
  auto paint = std::make_shared<Texture>(3, 1);
  paint->setFilterMode(FilterMode::Point);
  paint->setWrapMode(WrapMode::Clamp);
  paint->setPixel(0, 0, {1, 1, 1, 0});              // blank: base shows
  paint->setPixel(1, 0, {0, 0, 1, 1});              // painted blue
  // The result is paint + base * (1 - coverage): red gives 0.5 + 1 * 0.5 = 1, green and blue give
  // 0.5 + 0 = 0.5, hence 255, 128, 128.
  paint->setPixel(2, 0, {0.5f, 0.5f, 0.5f, 0.5f});  // thin white spray, stored times its coverage
  paint->apply();
  auto mat = std::make_shared<Material>("bike");
  mat->setShader("bike");
  mat->setColor(Color::red());
  mat->setTexture("_MainTex", paint);
  mat->setFloat("_Unlock", 1);
  // Ambient 0.5 plus light 0.5 adds up to full brightness, so the expected colours need no
  // scaling.
  renderSettings().ambientSky = renderSettings().ambientGround = {0.5f, 0.5f, 0.5f, 1};
  quad(4, mat);
  auto frame = draw();
  ASSERT_TRUE(frame);
  expectPixel(pixel(*frame, 10, 32), {255, 0, 0, 255}, 4, "unpainted third");
  expectPixel(pixel(*frame, 32, 32), {0, 0, 255, 255}, 4, "painted third");
  expectPixel(pixel(*frame, 54, 32), {255, 128, 128, 255}, 4, "thin white lightens the red");
  // The renderer holds this same material, so the change shows in the next frame. Channels that
  // were at 255 must now fall below 40.
  mat->setFloat("_Unlock", 0);
  frame = draw();
  EXPECT_LT(pixel(*frame, 10, 32).r, 40);
  EXPECT_LT(pixel(*frame, 32, 32).b, 40);
}

TEST_F(GlScene, CameraIntoRenderTextureReadsBack) {
  auto target = std::make_shared<RenderTexture>(16, 16);
  camera_->targetTexture = target;
  camera_->backgroundColor = Color::green();
  draw();
  // Copies the rendered image back to where pixels32() can see it, so it has to come after draw().
  // With no quads in the scene, even the first pixel is plain background.
  target->readPixels();
  EXPECT_EQ(target->pixels32()[0], (Color32{0, 255, 0, 255}));
}
