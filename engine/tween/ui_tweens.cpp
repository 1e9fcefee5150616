#include "engine/tween/ui_tweens.h"

#include "engine/ui/ui.h"

namespace engine::tween {

// The raw pointers in these lambdas are safe: the tween is bound to the widget and is checked
// to be alive before every read and write.

Tween anchoredPosition(ui::RectTransform* r, Vec2 end, float seconds) {
  if (!r) return {};
  return value([r] { return r->anchoredPosition(); }, [r](Vec2 v) { r->setAnchoredPosition(v); }, end, seconds)
      .boundTo(r);
}

Tween anchoredY(ui::RectTransform* r, float end, float seconds) {
  if (!r) return {};
  return value([r] { return r->anchoredPosition().y; },
               [r](float y) {
                 r->setAnchoredPosition({r->anchoredPosition().x, y});
               },
               end, seconds)
      .boundTo(r);
}

Tween color(ui::Graphic* g, Color end, float seconds) {
  if (!g) return {};
  return value([g] { return g->color; }, [g](Color c) { g->color = c; }, end, seconds).boundTo(g);
}

Tween alpha(ui::Graphic* g, float end, float seconds) {
  if (!g) return {};
  return value([g] { return g->color.a; }, [g](float a) { g->color.a = a; }, end, seconds).boundTo(g);
}

Tween alpha(ui::CanvasGroup* group, float end, float seconds) {
  if (!group) return {};
  return value([group] { return group->alpha; }, [group](float a) { group->alpha = a; }, end, seconds).boundTo(group);
}

}  // namespace engine::tween
