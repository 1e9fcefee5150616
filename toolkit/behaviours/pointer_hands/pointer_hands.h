#pragma once
// Pointer hands for screen recordings: a hand that follows the pointer and shows its pressing
// pose while the pointer is down, so a recording shows where a person tapped. RecorderHand
// moves two scene objects in front of the main camera; VideoHandCtr moves two UI rectangles.
//
// Costs: one screen-to-world conversion (RecorderHand) or two position writes (VideoHandCtr)
// per frame.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/ui/ui.h"

/// Places `normal` (open hand) and `click` (pressing hand) under the pointer, at this object's
/// depth from the main camera (CommonPelmar::Camera), shifted by `offset`.
class RecorderHand : public engine::Component {
 public:
  engine::Ref<engine::GameObject> normal, click;
  engine::Vec3 offset{0};

 protected:
  void onUpdate() override;
};

/// Moves `handsUp` (open) and `handsDown` (pressing) to the pointer's screen position; shows the
/// pressing one while the pointer is down.
class VideoHandCtr : public engine::Component {
 public:
  engine::Ref<engine::ui::RectTransform> handsUp, handsDown;

 protected:
  void onStart() override;
  void onUpdate() override;
};
