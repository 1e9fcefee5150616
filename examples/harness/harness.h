#pragma once
// The shared harness of the gallery examples: one call runs an example windowed and interactive,
// or offscreen for a picture.
//
//   int main(int argc, char** argv) {
//     examples::Example ex;
//     ex.name = "spin";
//     ex.title = "Spinning cube";
//     ex.about = "a cube that turns; click to reverse it";
//     ex.controls = {{"click", "reverse the turn"}, {"R", "reset"}};
//     ex.build = [](examples::Context& ctx) { ... make the scene ... };
//     ex.update = [](examples::Context& ctx) { ... every frame ... };
//     return examples::run(argc, argv, ex);
//   }
//
// Command line (every example): --help, --headless, --frames N, --screenshot FILE.png, --seed N,
// plus the example's own options. Windowed by default (mouse acts as touch; Esc quits); headless
// runs a fixed 1/60 s frame, 60 frames unless told, offscreen GL when a screenshot is asked for.
// The harness makes the main camera, a sun, and an overlay with the title, a status line and the
// controls listed on screen.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace examples {

struct Example;

/// One row of the on-screen controls list: what to press and what it does.
struct Control {
  std::string input;   // "click", "drag", "S"
  std::string action;  // "shuffle the row"
};

/// An extra command-line option of one example ("--workers N").
struct Option {
  std::string name;   // "--workers"
  std::string value;  // "N" (shown in --help); empty: a flag without a value
  std::string help;
  /// Gets the value ("" for a flag); returns an error text, empty when the value is good.
  std::function<std::string(const std::string& value)> apply;
};

class Context {
 public:
  engine::Camera* camera() const { return camera_; }
  /// The overlay canvas (constant pixel size: canvas units are screen pixels).
  engine::ui::Canvas* canvas() const { return canvas_; }
  bool headless() const { return headless_; }
  uint64_t seed() const { return seed_; }
  int width() const;
  int height() const;
  /// The line under the title (rich text: "<color=#FF0000>red</color>").
  void setStatus(std::string richText);
  /// Where a ray from the camera through the pointer meets the horizontal plane at `y`.
  std::optional<engine::Vec3> pointerOnPlane(float y = 0) const;

 private:
  friend int run(int, char**, const Example&);
  engine::Camera* camera_ = nullptr;
  engine::ui::Canvas* canvas_ = nullptr;
  engine::ui::Label* status_ = nullptr;
  bool headless_ = false;
  uint64_t seed_ = 1;
};

struct Example {
  std::string name;   // the executable is example_<name>
  std::string title;  // shown on screen
  std::string about;  // one line for --help and the gallery table
  std::vector<Control> controls;
  std::vector<Option> options;
  /// Makes the scene once, after the camera, the sun and the overlay exist.
  std::function<void(Context&)> build;
  /// Runs every frame (per-frame step, after input); optional.
  std::function<void(Context&)> update;
  /// Runs once after the last frame, before the window closes (finishing files); optional.
  std::function<void(Context&)> finish;
};

/// Runs the example; returns the process exit code (0 ok, 1 run failed, 2 bad command line).
int run(int argc, char** argv, const Example& example);

/// The key went down this frame ('s', '1', engine::input::keys::kEscape).
bool keyDown(int key);
/// The primary pointer (mouse or first touch) went down this frame.
bool pointerDown();

// Shapes for example scenes.
/// A unit cube centred on the origin.
std::shared_ptr<engine::Mesh> cubeMesh();
/// A sphere of diameter 1.
std::shared_ptr<engine::Mesh> sphereMesh();
/// A lit material of one colour.
std::shared_ptr<engine::Material> litMaterial(engine::Color color);
/// A new object showing `mesh` in `color`.
engine::GameObject* spawn(std::string name, std::shared_ptr<engine::Mesh> mesh, engine::Color color,
                          engine::Vec3 position, engine::Vec3 scale = engine::Vec3(1),
                          engine::Transform* parent = nullptr);
/// Sets the colour of an object made by spawn.
void setColor(engine::GameObject* object, engine::Color color);

}  // namespace examples
