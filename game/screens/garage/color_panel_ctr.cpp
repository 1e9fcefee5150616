/*
 * Makes the colour swatches act as a radio group, so the chosen one stays disabled, and hands its
 * image's colour to the painter.
 */
#include "engine/ui/ui.h"
#include "game/screens/garage/bike_shop.h"

void ColorPanelCtr::onWake() {
  colorBtnGroup.clear();
  for (auto* b : gameObject()->componentsInChildren<engine::ui::Button>(true)) colorBtnGroup.push_back(b);
}

void ColorPanelCtr::OnColorChoose(engine::ui::Image* _colorBtnImage) {
  if (!_colorBtnImage) return;
  // Re-enabling all buttons first frees the previous choice, whichever it was.
  for (auto& b : colorBtnGroup)
    if (b) b->setInteractable(true);
  if (auto* chosen = _colorBtnImage->gameObject()->component<engine::ui::Button>()) chosen->setInteractable(false);
  if (_paintCtr) _paintCtr->SetColor(_colorBtnImage->color);
  engine::log::info("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", _colorBtnImage->color.r, _colorBtnImage->color.g,
                    _colorBtnImage->color.b, _colorBtnImage->color.a);
}
