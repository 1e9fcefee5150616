#include "game/content/models.h"

#include <algorithm>

#include "game/content/palette.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"

namespace models {
namespace {

struct BikeShape {
  float wheelRadius;
  float wheelBase;   // distance between the wheel centres
  float seatHeight;  // above the ground
  float barHeight;
  float crankArm;
};

// Road bike, city bike, mountain bike, bmx, cruiser, racer, tourer.
constexpr BikeShape kShapes[kBikeCount] = {
    {0.34f, 1.02f, 0.92f, 0.95f, 0.17f}, {0.36f, 1.08f, 0.88f, 1.05f, 0.17f},
    {0.37f, 1.10f, 0.90f, 1.00f, 0.18f}, {0.26f, 0.92f, 0.72f, 0.92f, 0.16f},
    {0.35f, 1.18f, 0.82f, 1.08f, 0.17f}, {0.33f, 1.00f, 0.96f, 0.90f, 0.17f},
    {0.36f, 1.12f, 0.90f, 1.00f, 0.17f},
};

engine::Transform* node(const char* name, engine::Transform* parent, engine::Vec3 local) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  return o->transform();
}

}  // namespace

float wheelRadius(int bikeID) { return kShapes[std::clamp(bikeID, 0, kBikeCount - 1)].wheelRadius; }

BikeCtr* buildBike(int bikeID, engine::Transform* parent) {
  const int id = std::clamp(bikeID, 0, kBikeCount - 1);
  const BikeShape& s = kShapes[id];
  engine::GameObject* root = engine::GameObject::create("Bike" + std::to_string(id), parent);
  BikeCtr* bike = root->add<BikeCtr>();
  engine::Transform* t = root->transform();

  engine::Transform* body = node("bikeBody", t, {0, 0, 0});
  engine::Transform* main = node("bikeMain", body, {0, 0, 0});
  // The crank sits between the wheels, a little lower than their centres.
  engine::Transform* crank = node("frontWheelAxit", body, {0, s.wheelRadius * 0.85f, 0});
  engine::Transform* lfoot = node("lfootPos", crank, {0, -s.crankArm, -0.09f});
  engine::Transform* rfoot = node("rfootPos", crank, {0, s.crankArm, 0.09f});
  engine::Transform* seat = node("assPos", body, {-s.wheelBase * 0.28f, s.seatHeight, 0});
  engine::Transform* seatInner = node("assPosInner", seat, {0, 0, 0});
  engine::Transform* lhand = node("lhandPos", body, {s.wheelBase * 0.42f, s.barHeight, -0.22f});
  engine::Transform* rhand = node("rhandPos", body, {s.wheelBase * 0.42f, s.barHeight, 0.22f});
  engine::Transform* head = node("headPos", body, {s.wheelBase * 0.1f, s.seatHeight + 0.75f, 0});
  engine::Transform* front = node("wheelF", body, {s.wheelBase * 0.5f, s.wheelRadius, 0});
  engine::Transform* back = node("wheelB", body, {-s.wheelBase * 0.5f, s.wheelRadius, 0});
  engine::Transform* smoke = node("bikeSmokeVFX", t, {-s.wheelBase * 0.6f, 0.1f, 0});
  smoke->gameObject()->setActive(false);

  bike->bikeBody = body;
  bike->bikeMain = main;
  bike->frontWheelAxit = crank;
  bike->lfootPos = lfoot;
  bike->rfootPos = rfoot;
  bike->assPos = seat;
  bike->assPosInner = seatInner;
  bike->lhandPos = lhand;
  bike->rhandPos = rhand;
  bike->headPos = head;
  bike->wheelF = front;
  bike->wheelB = back;
  bike->bikeSmokeVFX = smoke->gameObject();
  return bike;
}

CharacterCtr* buildRider(int look, engine::Transform* parent) {
  engine::GameObject* root = engine::GameObject::create("Rider", parent);
  CharacterCtr* rider = root->add<CharacterCtr>();
  CharacterColorCtr* colors = root->add<CharacterColorCtr>();
  colors->colorSet = colorSet();
  const auto set = colorSet();
  const int k = std::max(look, 0);
  colors->skinColor = set->skinColorS[size_t(k) % set->skinColorS.size()];
  colors->hairColor = set->hairColorS[size_t(k) % set->hairColorS.size()];
  colors->colorA_Up = set->colorA_UpS[size_t(k) % set->colorA_UpS.size()];

  engine::Transform* t = root->transform();
  engine::Transform* hips = node("mixamorig:Hips", t, {-0.3f, 0.95f, 0});
  engine::Transform* spine = node("mixamorig:Spine", hips, {0.08f, 0.25f, 0});
  node("mixamorig:Head", spine, {0.1f, 0.45f, 0});
  engine::Transform* lupper = node("mixamorig:LeftArm", spine, {0.05f, 0.35f, -0.18f});
  engine::Transform* rupper = node("mixamorig:RightArm", spine, {0.05f, 0.35f, 0.18f});
  node("mixamorig:LeftHand", lupper, {0.45f, -0.25f, -0.03f});
  node("mixamorig:RightHand", rupper, {0.45f, -0.25f, 0.03f});
  engine::Transform* lleg = node("mixamorig:LeftLeg", hips, {0.2f, -0.35f, -0.1f});
  engine::Transform* rleg = node("mixamorig:RightLeg", hips, {0.2f, -0.35f, 0.1f});
  node("mixamorig:LeftFoot", lleg, {0, -0.4f, 0});
  node("mixamorig:RightFoot", rleg, {0, -0.4f, 0});

  rider->lhandPos = node("LHandPos", t, {0.2f, 1.0f, -0.22f});
  rider->rhandPos = node("RHandPos", t, {0.2f, 1.0f, 0.22f});
  rider->lfootPos = node("LFootPos", t, {0, 0.15f, -0.09f});
  rider->rfootPos = node("RFootPos", t, {0, 0.45f, 0.09f});
  rider->assPos = node("AssPos", t, {-0.3f, 0.92f, 0});
  rider->headPos = t->findDeep("mixamorig:Head");
  engine::Transform* sweat = node("sweatVFX", t->findDeep("mixamorig:Head"), {0, 0.1f, 0});
  rider->sweatVFX = sweat->gameObject();
  return rider;
}

std::shared_ptr<ColorSet> colorSet() {
  static std::shared_ptr<ColorSet> set = [] {
    auto s = std::make_shared<ColorSet>();
    using engine::Color;
    s->skinColorS = {Color::fromHex(0xF6D0B1), Color::fromHex(0xE0AC83), Color::fromHex(0xB97A50), Color::fromHex(0x8D5524)};
    s->lipColorS = {Color::fromHex(0xD9777F), Color::fromHex(0xC05A64), Color::fromHex(0xA8434F)};
    s->colorA_UpS = {Color::fromHex(0xFF595E), Color::fromHex(0x1982C4), Color::fromHex(0x8AC926), Color::fromHex(0xFFCA3A),
                     Color::fromHex(0x6A4C93)};
    s->colorB_DownS = {Color::fromHex(0x22223B), Color::fromHex(0x4A4E69), Color::fromHex(0x1D3557), Color::fromHex(0x283618)};
    s->colorC_ShoeS = {Color::fromHex(0xFFFFFF), Color::fromHex(0x111111), Color::fromHex(0xE63946)};
    s->colorD_detailS = {Color::fromHex(0xFFD166), Color::fromHex(0x06D6A0), Color::fromHex(0xEF476F), Color::fromHex(0x118AB2)};
    s->hairColorS = {Color::fromHex(0x2B1B17), Color::fromHex(0x6F4E37), Color::fromHex(0xD4A017), Color::fromHex(0xA52A2A)};
    return s;
  }();
  return set;
}

}  // namespace models
