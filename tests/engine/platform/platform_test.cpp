// The window layer on SDL's offscreen driver: events become engine input, screenshots.
#include "engine/platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/render.h"

using namespace engine;

namespace {
class Window : public ::testing::Test {
 protected:
  // The Runtime comes before the window and, in TearDown, goes after it. A skip here leaves out
  // the test body, but TearDown still runs, so close() is also called when opening failed.
  void SetUp() override {
    rt_ = std::make_unique<Runtime>();
    if (auto opened = platform::openOffscreen(64, 48); !opened)
      GTEST_SKIP() << "no offscreen GL context: " << opened.error();
  }
  void TearDown() override {
    platform::close();
    rt_.reset();
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // value on error.
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  std::unique_ptr<Runtime> rt_;
};
}  // namespace

TEST_F(Window, OpeningSetsTheScreenSize) {
  EXPECT_EQ(Screen::width(), 64);
  EXPECT_EQ(Screen::height(), 48);
  EXPECT_STREQ(render::backendName(), "gl");
}

TEST_F(Window, MouseIsTheFirstTouchWithYFlipped) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 8;
  push(e);
  ASSERT_TRUE(platform::pumpEvents());
  rt_->frame(1.0 / 60);
  EXPECT_TRUE(input::pointerDown());
  // SDL counts y down from the top and the engine counts up from the bottom: 48 - 8 = 40.
  EXPECT_EQ(input::pointerPosition(), Vec2(10, 40));
}

TEST_F(Window, SpaceTapsTheCentre) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_SPACE;
  push(e);
  platform::pumpEvents();
  rt_->frame(1.0 / 60);
  EXPECT_TRUE(input::pointerDown());
  EXPECT_EQ(input::pointerPosition(), Vec2(32, 24));
  // No key-up was pushed: one key press makes a whole tap, with the release arriving a frame
  // later.
  rt_->frame(1.0 / 60);
  EXPECT_TRUE(input::pointerUp());
}

TEST_F(Window, FocusPausesAndQuitEndsThePump) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(e);
  platform::pumpEvents();
  // Pausing takes effect in the pump itself, with no frame needed.
  EXPECT_TRUE(rt_->applicationPaused());
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(e);
  platform::pumpEvents();
  EXPECT_FALSE(rt_->applicationPaused());
  SDL_Event q{};
  q.type = SDL_QUIT;
  push(q);
  EXPECT_FALSE(platform::pumpEvents());
  EXPECT_TRUE(rt_->quitRequested());
}

TEST_F(Window, ScreenshotIsAPngOfTheFrameAndABadPathIsAnError) {
  auto* cam = GameObject::create("cam")->add<Camera>();
  cam->backgroundColor = Color::red();
  rt_->frame(1.0 / 60);
  // In the build tree's test data folder (set by CTest), apart from other trees' runs.
  const char* own = std::getenv("XDG_DATA_HOME");
  const auto dir =
      (own && *own ? std::filesystem::path(own) : std::filesystem::temp_directory_path()) / "crankset-platform-test";
  // Clears what an earlier run may have left, since the first save must find its folder missing.
  std::filesystem::remove_all(dir);
  const auto path = dir / "sub" / "shot.png";
  // Into the folder named only: a missing one is an error, and is not made.
  EXPECT_FALSE(platform::saveScreenshot(path));
  EXPECT_FALSE(std::filesystem::exists(dir));
  std::filesystem::create_directories(path.parent_path());
  auto saved = platform::saveScreenshot(path);
  ASSERT_TRUE(saved) << saved.error();
  auto bytes = files::readAll(path);
  ASSERT_TRUE(bytes);
  auto image = decodeImage(*bytes);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ((*image)->width(), 64);
  // Nothing is drawn in the scene, so a pixel shows the camera's background colour.
  EXPECT_EQ((*image)->getPixel(5, 5), Color::red());

  // A file standing where a folder should be: an error, nothing written.
  auto belowAFile = platform::saveScreenshot(path / "below-a-file.png");
  EXPECT_FALSE(belowAFile);
  EXPECT_FALSE(belowAFile.error().empty());
  std::filesystem::remove_all(dir);
}
