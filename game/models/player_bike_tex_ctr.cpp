/*
 * Gives a bike model one material of its own with a fresh paint texture and fills that texture
 * from the stored image. Init has to run before LoadTex, which returns at once while there is no
 * texture; later calls of LoadTex refill the same texture.
 */
#include "game/models/player_bike_tex_ctr.h"

#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "game/models/bike_ctr.h"
#include "game/models/texture2d_saver.h"

BikePaintBinding BikePaintBinding::bind(BikeCtr* bike) {
  BikePaintBinding b;
  engine::MeshRenderer* main = nullptr;
  if (bike && bike->bikeMain) main = bike->bikeMain->gameObject()->component<engine::MeshRenderer>();
  // A model without a main renderer still gets a material and a texture, so painting and the
  // looks work on it; they just show nowhere.
  b.mat = main ? main->material() : std::make_shared<engine::Material>("bike");
  // The wheels and crank share the frame's material, so setting one texture repaints them all.
  if (bike)
    for (const auto& part : {bike->frontWheelAxit, bike->wheelB, bike->wheelF})
      if (part)
        if (auto* r = part->gameObject()->component<engine::MeshRenderer>()) r->setSharedMaterial(b.mat);
  b.t2d = std::make_shared<engine::Texture>(kPaintTextureSize, kPaintTextureSize, engine::TextureFormat::RGBA8);
  b.t2d->name = "paint";
  b.mat->setTexture(engine::Material::kMainTex, b.t2d);
  return b;
}

void PlayerBikeTexCtr::Init(int _bikeID) {
  bikeID = _bikeID;
  // The name follows from the ID alone, so each bike ID has its own image.
  bikeName = paintImageName(bikeID);
  BikePaintBinding b = BikePaintBinding::bind(componentInChildren<BikeCtr>(true));
  mat = b.mat;
  t2d = b.t2d;
  LoadTex();
}

void PlayerBikeTexCtr::LoadTex() {
  if (!t2d) return;
  loadPaintTexture(*t2d, bikeName);
  if (mat) mat->setTexture(engine::Material::kMainTex, t2d);
}
