#pragma once
// A fresh runtime, data folder and preference store per test, with empty stand-ins for the
// scenes the controller loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "game/shell/game_ctr.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart runs of the same test from several checkouts at once.
    dir_ = std::filesystem::temp_directory_path() / "crankset-shell-tests" /
           (std::string(info->test_suite_name()) + "." + info->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    engine::files::setDataDir(dir_);
    engine::log::setStderrEnabled(false);
    rt_ = std::make_unique<engine::Runtime>();
    (void)engine::Prefs::open(dir_ / "prefs.sqlite");
    for (int i = 1; i <= 3; ++i) rt_->registerScene(i, {"scene" + std::to_string(i), [] {}});
  }
  void TearDown() override {
    rt_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  /// A boot object with the controller and its catalogue, woken and started (the save check ran).
  GameCtr* boot() {
    engine::GameObject* root = engine::GameObject::create("GameRoot");
    GameCtr* game;
    {
      engine::Runtime::ActivationBatch batch;
      auto* info = root->add<BikeInfo>();
      game = root->add<GameCtr>();
      game->bikeInfo = info;
    }
    frame();
    return game;
  }
  /// Drops every object and the runtime, as a new launch would.
  void relaunch() {
    (void)engine::Prefs::save();
    rt_.reset();
    rt_ = std::make_unique<engine::Runtime>();
    (void)engine::Prefs::open(dir_ / "prefs.sqlite");
    for (int i = 1; i <= 3; ++i) rt_->registerScene(i, {"scene" + std::to_string(i), [] {}});
  }
  void frame(double dt = 1.0 / 60) { rt_->frame(dt); }
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) frame();
  }

  std::filesystem::path dir_;
  std::unique_ptr<engine::Runtime> rt_;
};
