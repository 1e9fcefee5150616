// Renders the lit test scene offscreen for a few frames and writes a screenshot:
//   render_viewer [out.png]
#include <cstdio>

#include "demo_scene.h"
#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"

using namespace engine;

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "render_viewer.png";
  Runtime rt;
  if (auto opened = platform::openOffscreen(720, 1280); !opened) {
    std::fprintf(stderr, "render_viewer: %s\n", opened.error().c_str());
    return 1;
  }
  auto scene = demo::build(8, 2000, 200);
  scene.particles->emit(80);  // an opening burst

  // A rich-text title over the scene, as the game's labels use it.
  auto* canvasObject = GameObject::create("Canvas");
  canvasObject->add<ui::Canvas>();
  canvasObject->add<ui::CanvasScaler>();
  auto* title = ui::createUiObject("Title", canvasObject->transform());
  ui::rectOf(title)->place({0.5f, 1}, {0, -150}, {1000, 220});
  auto* label = title->add<ui::Label>();
  label->fontSize = 96;
  label->bold = true;
  label->outlineWidth = 4;
  label->setText("<#ffae00>Crankset</color>\n<size=-48><color=#FFFFFF>lit meshes, particles, rich text</color>");
  for (int i = 0; i < 40; ++i) {
    demo::addUi(720, 1280, 14);
    rt.frame(1.0 / 60);
  }
  const auto saved = platform::saveScreenshot(out);
  platform::close();
  if (!saved) {
    std::fprintf(stderr, "render_viewer: %s\n", saved.error().c_str());
    return 1;
  }
  std::printf("wrote %s\n", out);
  return 0;
}
