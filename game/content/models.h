#pragma once
// Procedural bike and rider models, used by the room, the race and the garage.
//
// A bike: root with BikeCtr; children bikeBody (the rocking frame) > bikeMain (main renderer),
// the crank frontWheelAxit with the pedals lfootPos/rfootPos under its arms, grips, the seat
// assPos > assPosInner, headPos, wheels wheelF/wheelB whose centre height equals their radius,
// and the smoke effect. A rider: a rag-doll hierarchy (hips, spine, head, arms, hands, legs,
// feet) with CharacterCtr, CharacterColorCtr and the five effectors.
#include <memory>

#include "engine/core/core.h"

class BikeCtr;
class CharacterCtr;
class ColorSet;

namespace models {

inline constexpr int kBikeCount = 7;

/// Wheel radius of bike `bikeID` (0..6) in model units.
float wheelRadius(int bikeID);
/// Builds bike `bikeID` (0..6, clamped) under `parent`; returns its BikeCtr.
BikeCtr* buildBike(int bikeID, engine::Transform* parent);
/// Builds a rider under `parent`; `look` (0..) varies the authored colours.
CharacterCtr* buildRider(int look, engine::Transform* parent);
/// The shared colour asset with seven filled slot lists.
std::shared_ptr<ColorSet> colorSet();

}  // namespace models
