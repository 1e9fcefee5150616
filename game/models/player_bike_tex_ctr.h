#pragma once
// Puts a bike's saved paint image onto a bike model. PlayerBikeTexCtr sits on the player's bike
// in the race; BikeContainer (game/screens/garage/bike_shop.h) does the same for the garage rows.
#include <memory>
#include <string>

#include "engine/core/core.h"
#include "engine/render/fwd.h"

class BikeCtr;

/// Shared by both bike texture components: finds the bike's renderers, gives frame, crank and
/// wheels one material instance, and makes the 512 x 512 paint texture.
struct BikePaintBinding {
  std::shared_ptr<engine::Material> mat;
  std::shared_ptr<engine::Texture> t2d;
  /// Binds `bike` (may be null: then a free material and texture are made).
  static BikePaintBinding bind(BikeCtr* bike);
};

class PlayerBikeTexCtr : public engine::Component {
 public:
  /// The bike's own material instance (shared by frame, crank and wheels).
  std::shared_ptr<engine::Material> mat;
  /// The paint texture, 512 x 512 RGBA, set as the material's "_MainTex".
  std::shared_ptr<engine::Texture> t2d;
  int bikeID = 0;
  std::string bikeName;

  void Init(int _bikeID);
  /// Reloads the stored image (or blank) into t2d and uploads it.
  void LoadTex();
};
