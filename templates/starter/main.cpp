// Starter: a small game on the Crankset engine, a place to begin your own.
//   - the scene is built in code: a floor, a spinning top and a ball;
//   - Spinner is a component that steps every frame and announces each full turn on the bus;
//   - a tween bobs the ball up and down for ever;
//   - the number of runs is a saved value (the preference store, kept between runs);
//   - graphs/laps.json, a graph document, counts the turns and writes them on the sign.
// Run it windowed, or headless for a picture:
//   ./starter --headless --frames 120 --screenshot starter.png
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "engine/vscript/vscript.h"
#include "examples/harness/harness.h"

using namespace engine;

namespace {

// The game's name: its title and the name of its data folder ($XDG_DATA_HOME/<name>).
constexpr const char* kGameName = "starter";

/// Turns its object about the vertical axis and triggers the bus hook "Lap" after every full turn.
class Spinner : public Component {
 public:
  float degreesPerSecond = 360;  // one turn a second
  int laps = 0;

 protected:
  void onUpdate() override {
    const float step = degreesPerSecond * Time::deltaTime();
    angle_ = std::fmod(angle_ + step, 360.0f);
    transform()->setLocalEulerAngles({0, angle_, 0});
    travelled_ += std::abs(step);
    if (travelled_ >= 360.0f * float(laps + 1)) vscript::bus::trigger("Lap", ++laps);
  }

 private:
  float angle_ = 0;      // degrees, the way it faces now
  float travelled_ = 0;  // degrees turned either way since the start
};

Spinner* spinner = nullptr;
int runs = 0;

// Saves go to a folder of the game's own, not the engine's default.
void useOwnDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg)
    files::setDataDir(std::filesystem::path(xdg) / kGameName);
  else if (home && *home)
    files::setDataDir(std::filesystem::path(home) / ".local/share" / kGameName);
}

void build(examples::Context& ctx) {
  examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {0, -0.25f, 0}, {12, 0.5f, 8});
  GameObject* top = examples::spawn("Top", examples::cubeMesh(), Color::fromHex(0xF4A259), {-2, 1, 0}, {1.5f, 2, 1.5f});
  spinner = top->add<Spinner>();

  GameObject* ball = examples::spawn("Ball", examples::sphereMesh(), Color::fromHex(0x8CB369), {2.5f, 0.6f, 0});
  tween::localY(ball->transform(), 2.4f, 0.5f)
      .withEase(tween::Ease::OutQuad)
      .repeat(tween::kEndless, tween::Repeat::PingPong);

  // The sign the graph writes on: Overlay/Sign.
  GameObject* sign = ui::createUiObject("Sign", ctx.canvas()->transform());
  ui::rectOf(sign)->place({0.5f, 0}, {-150, 40}, {300, 80});
  auto* text = sign->add<ui::Label>();
  text->fontSize = 56;
  text->horizontal = ui::HorizontalAlign::Center;
  text->setText("0");

  auto* graph = GameObject::create("Laps graph")->add<vscript::GraphComponent>();
  if (auto loaded = graph->loadFile(STARTER_GRAPH); !loaded) log::error("graphs/laps.json: " + loaded.error());

  runs = Prefs::getInt("runs") + 1;
  Prefs::setInt("runs", runs);  // written to disk at the end of this frame
}

}  // namespace

int main(int argc, char** argv) {
  useOwnDataFolder();
  examples::Example game;
  game.name = kGameName;
  game.title = "Starter";
  game.about = "a spinning top whose turns a graph counts, a bobbing ball and a saved run count";
  game.controls = {{"click", "reverse the top"}};
  game.build = build;
  game.update = [](examples::Context& ctx) {
    if (examples::pointerDown()) spinner->degreesPerSecond = -spinner->degreesPerSecond;
    ctx.setStatus(fmt::format("run {}   turns {}", runs, spinner->laps));
  };
  return examples::run(argc, argv, game);
}
