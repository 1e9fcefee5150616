#pragma once
// The screen (window drawable) size in pixels; headless runs keep the default portrait size.
namespace engine::Screen {

int width();
int height();
/// Set by the platform when the window opens or is resized.
void setSize(int width, int height);
float dpi();
void setDpi(float dpi);

}  // namespace engine::Screen
