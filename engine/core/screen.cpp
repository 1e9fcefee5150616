#include "engine/core/screen.h"

namespace engine::Screen {

namespace {
int g_width = 720;
int g_height = 1280;
float g_dpi = 326;
}  // namespace

int width() { return g_width; }
int height() { return g_height; }
void setSize(int width, int height) {
  g_width = width > 0 ? width : 1;
  g_height = height > 0 ? height : 1;
}
float dpi() { return g_dpi; }
void setDpi(float dpi) { g_dpi = dpi; }

}  // namespace engine::Screen
