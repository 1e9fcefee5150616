/*
 * Prepares one holder of the garage row: it places the bike model, takes material and paint
 * texture from the bike's paint binding, and fills that texture with the stored picture. Reloading
 * later reuses the same binding and the name set by Init.
 */
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "game/models/bike_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/garage/bike_shop.h"

void BikeContainer::Init(int _bikeID) { Init(_bikeID, Pelmar::Texture2DSaver::Get(paintImageName(_bikeID))); }

void BikeContainer::Init(int _bikeID, const std::shared_ptr<engine::Texture>& stored) {
  bikeID = _bikeID;
  bikeName = paintImageName(bikeID);
  BikeCtr* bike = componentInChildren<BikeCtr>(true);
  if (bike) {
    engine::Transform* t = bike->transform();
    t->setLocalPosition({-0.8f, 0, 0});
    t->setLocalEulerAngles({0, 180, 0});
    t->setLocalScale({1.5f, 1.5f, 1.5f});
  }
  BikePaintBinding b = BikePaintBinding::bind(bike);
  mat = b.mat;
  t2d = b.t2d;
  // Must come last: LoadTex works on the bikeName, mat and t2d set above, and returns at once when
  // there is no t2d.
  LoadTex(stored);
}

void BikeContainer::LoadTex() { LoadTex(Pelmar::Texture2DSaver::Get(bikeName)); }

void BikeContainer::LoadTex(const std::shared_ptr<engine::Texture>& stored) {
  if (!t2d) return;
  loadPaintTexture(*t2d, bikeName, stored);
  if (mat) mat->setTexture(engine::Material::kMainTex, t2d);
}
