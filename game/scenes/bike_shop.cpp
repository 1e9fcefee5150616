/*
 * Runs the garage: a row of bikes to browse, buy and choose, and painting on the current one.
 * BikeListCtr moves the row, derives nowBike from its position and hands that bike to PaintCtr,
 * which paints into the very texture the BikeContainer shows, so strokes need no copying back.
 * Saving or cancelling returns through BikeListCtr::BackToSelect, which in turn stops PaintCtr.
 * ColorPanelCtr supplies the colour, and no stroke starts until one has been chosen.
 * PaintCtr::Init must run before painting, as it builds the brush.
 */
#include "game/scenes/bike_shop.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/texture2d_saver.h"
#include "game/scenes/paint_stamp.h"
#include "game/shell/game_ctr.h"
#include "game/shell/progress_rules.h"
#include "game/shell/sdk_wrapper.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// Without an EventSystem service no press counts as being over the UI, so it reaches the row or
// the painter.
bool pointerOverUi() {
  auto* events = engine::Runtime::current().findService<engine::ui::EventSystem>();
  return events && events->isPointerOverUi();
}

void setActive(const engine::Ref<engine::GameObject>& o, bool on) {
  if (o) o->setActive(on);
}

// A function-local static, so the list is shared by all PaintCtr objects and lasts until the
// program ends.
std::vector<std::string>& savedList() {
  static std::vector<std::string> list;
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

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
  // LoadTex writes into what is bound here; when the binding yields no texture it does nothing.
  BikePaintBinding b = BikePaintBinding::bind(bike);
  mat = b.mat;
  t2d = b.t2d;
  LoadTex(stored);
}

void BikeContainer::LoadTex() { LoadTex(Pelmar::Texture2DSaver::Get(bikeName)); }

void BikeContainer::LoadTex(const std::shared_ptr<engine::Texture>& stored) {
  if (!t2d) return;
  loadPaintTexture(*t2d, bikeName, stored);
  if (mat) mat->setTexture(engine::Material::kMainTex, t2d);
}

// ---------------------------------------------------------------------------------------------

int BikeListCtr::NearestBike(float listX) { return -static_cast<int>(std::nearbyint(listX / bikeGap)); }

// The row may go one unit past the first bike and about a third of a gap past the last: with 5
// holders the limit is -4.34 gaps, where the nearest bike is still 4.
float BikeListCtr::ClampListX(float x, int holders) {
  return std::clamp(x, -(static_cast<float>(holders) - 0.66f) * bikeGap, 1.0f);
}

float BikeListCtr::ListXFor(int bikeID) const {
  int count = static_cast<int>(bikeCList.size());
  if (bikeID < 0 || bikeID >= count) bikeID = 0;
  return -static_cast<float>(bikeID) * bikeGap;
}

void BikeListCtr::onStart() {
  if (_paintCtr) _paintCtr->Init();
  GameCtr* game = GameCtr::_self.get();
  Init(game ? game->playerBikeID : 0);
}

void BikeListCtr::Init(int playerBikeID) {
  setActive(selectMainUI, true);
  setActive(paintMainUI, false);
  ifInit = true;
  thisTrans = transform();
  bikeCList.clear();
  // The order in which the holders are found becomes their bike id, used for the image name, the
  // place in the row and the state, so it has to match the order of bikeInfo->bikes.
  for (BikeContainer* c : gameObject()->componentsInChildren<BikeContainer>()) bikeCList.push_back(c);
  ComputeStates();
  // The seven paintings are read and decoded together: opening the garage waits for one.
  std::vector<std::string> names;
  for (size_t i = 0; i < bikeCList.size(); ++i) names.push_back(paintImageName(static_cast<int>(i)));
  auto stored = Pelmar::Texture2DSaver::GetAll(names);
  for (size_t i = 0; i < bikeCList.size(); ++i) {
    BikeContainer* c = bikeCList[i].get();
    c->Init(static_cast<int>(i), stored[i]);
    c->transform()->setLocalPosition({static_cast<float>(i) * bikeGap, 0, 0});
    c->transform()->setLocalEulerAngles(otherBikeCEuler);
  }
  // A stored bike id outside the row shows bike 0; the stored value stays until a confirm.
  thisTrans->setLocalPosition({ListXFor(playerBikeID), 0, 0});
  nowBike = NearestBike(thisTrans->localPosition().x);
}

void BikeListCtr::ComputeStates() {
  GameCtr* game = GameCtr::_self.get();
  if (!game || !game->bikeInfo) return;
  const auto& bikes = game->bikeInfo->bikes;
  // The list stays empty while GameCtr or its bikeInfo is absent, which is why its users test
  // nowBike against its size first.
  bikeState.assign(bikes.size(), 2);
  for (size_t i = 0; i < bikes.size(); ++i)
    bikeState[i] = progress::bikeState(game->nowLv, bikes[i].unlockLv, game->ownsBike(static_cast<int>(i)));
}

void BikeListCtr::slideTo(float x, float seconds, bool linear) {
  // Starting from where the row is now lets a new slide replace a running one without a jump. Only
  // the fields are set here; updateSlides does the moving.
  slideFrom_ = thisTrans->localPosition().x;
  slideTo_ = x;
  slideDuration_ = seconds;
  slideLinear_ = linear;
  slideTime_ = 0;
}

void BikeListCtr::turnHolderTo(Vec3 euler, float seconds) {
  if (nowBike < 0 || nowBike >= static_cast<int>(bikeCList.size()) || !bikeCList[static_cast<size_t>(nowBike)]) return;
  turning_ = bikeCList[static_cast<size_t>(nowBike)]->transform();
  turnFrom_ = turning_->localRotation();
  turnTo_ = engine::quatFromEuler(euler);
  turnDuration_ = seconds;
  turnTime_ = 0;
}

void BikeListCtr::updateSlides() {
  float dt = engine::Time::deltaTime();
  // A negative time means that no slide is running: slideTo sets it to 0, and reaching the end
  // puts it back to -1. The turn below uses its own timer in the same way.
  if (slideTime_ >= 0) {
    slideTime_ += dt;
    float t = slideDuration_ > 0 ? std::min(slideTime_ / slideDuration_, 1.0f) : 1.0f;
    // The curve t * (2 - t) starts fast and slows down: after half the time it has covered 0.75 of
    // the way.
    float e = slideLinear_ ? t : t * (2 - t);
    Vec3 p = thisTrans->localPosition();
    thisTrans->setLocalPosition({slideFrom_ + (slideTo_ - slideFrom_) * e, p.y, p.z});
    if (t >= 1) slideTime_ = -1;
  }
  if (turnTime_ >= 0 && turning_) {
    turnTime_ += dt;
    float t = turnDuration_ > 0 ? std::min(turnTime_ / turnDuration_, 1.0f) : 1.0f;
    turning_->setLocalRotation(glm::slerp(turnFrom_, turnTo_, t * (2 - t)));
    if (t >= 1) turnTime_ = -1;
  }
}

void BikeListCtr::onUpdate() {
  if (!ifInit) return;
  if (ifPaint) {
    // Input is ignored while painting, but the turn begun by OnPaintBtn still has to play out.
    updateSlides();
    return;
  }
  int holders = static_cast<int>(bikeCList.size());
  if (engine::Input::pointerDown() && !pointerOverUi()) {
    startMouseX = lastMouseX = engine::Input::pointerPosition().x;
    isDrag = true;
    stopSlide();
    dragTarget_ = thisTrans->localPosition().x;
  }
  if (isDrag) {
    nowMouseX = engine::Input::pointerPosition().x;
    deltaMouseX = (nowMouseX - lastMouseX) / static_cast<float>(std::max(engine::Screen::width(), 1));
    lastMouseX = nowMouseX;
    // The steps add up on the drag's own target, not on where the smoothing has got to, so the
    // row follows the finger at the full rate (a screen width = 15 bikes).
    dragTarget_ = ClampListX(dragTarget_ + deltaMouseX * 15 * bikeGap, holders);
    // The slide restarts in each frame of the drag. With a frame of 0.02 s it covers a fifth of
    // what is left, so towards a resting target of -1 the row goes from 0 to -0.2, then to -0.36.
    slideTo(dragTarget_, 0.1f, true);
  }
  if (isDrag && engine::Input::pointerUp()) {
    deltaMouseX = 0;
    isDrag = false;
    // Replaces the drag slide set just above, so the row eases onto the bike that was nearest in
    // the previous frame.
    slideTo(-static_cast<float>(nowBike) * bikeGap, 0.2f, false);
  }
  // Runs before the position is read, so nowBike, the arrows and the facing match where the row
  // stands in this frame.
  updateSlides();

  float x = thisTrans->localPosition().x;
  nowBike = NearestBike(x);
  setActive(leftArrow, nowBike > 0);
  setActive(rightArrow, nowBike < holders - 1);
  for (int i = 0; i < holders; ++i) {
    if (!bikeCList[static_cast<size_t>(i)]) continue;
    // A bike one gap or more from the centre gets 1 and the full side angle, the centred one gets
    // 0. Midway between two bikes, both stand at the middle angle.
    float d = std::min(std::abs(-x / bikeGap - static_cast<float>(i)), 1.0f);
    float y = seletedBikeCEuler.y + (otherBikeCEuler.y - seletedBikeCEuler.y) * d;
    bikeCList[static_cast<size_t>(i)]->transform()->setLocalEulerAngles({0, y, 0});
  }
  applyPanel();
}

void BikeListCtr::applyPanel() {
  GameCtr* game = GameCtr::_self.get();
  if (nowBike < 0 || nowBike >= static_cast<int>(bikeState.size())) {
    engine::log::info("当前车id超出状态数组索引");
  } else if (game) {
    setActive(state_0_UI, false);
    setActive(state_1_UI, false);
    setActive(state_2_UI, false);
    const BikeInfo::ABike& bike = game->bikeInfo->bikes[static_cast<size_t>(nowBike)];
    switch (bikeState[static_cast<size_t>(nowBike)]) {
      case 2:
        setActive(state_2_UI, true);
        if (unlocklvT) unlocklvT->setText(fmt::format("Lv.{} to unlock", bike.unlockLv));
        break;
      case 1:
        setActive(state_1_UI, true);
        if (buyBtn) buyBtn->setInteractable(game->money >= bike.cost);
        if (costT) costT->setText(std::to_string(bike.cost));
        break;
      default:
        setActive(state_0_UI, true);
        break;
    }
  }
  // The switch above worked with the states computed earlier; this refresh serves the materials
  // below and the next call. OnBuyBtn therefore computes them itself before it calls applyPanel.
  ComputeStates();
  for (size_t i = 0; i < bikeCList.size() && i < bikeState.size(); ++i)
    if (bikeCList[i] && bikeCList[i]->mat) bikeCList[i]->mat->setFloat(engine::Material::kUnlock, progress::unlockLook(bikeState[i]));
}

void BikeListCtr::OnBackBtn() {
  if (GameCtr* game = GameCtr::_self.get()) game->GoRoomScene();
}

void BikeListCtr::OnConfirmBtn() {
  GameCtr* game = GameCtr::_self.get();
  if (!game) return;
  ComputeStates();
  if (nowBike >= 0 && nowBike < static_cast<int>(bikeState.size()) && bikeState[static_cast<size_t>(nowBike)] == 0)
    game->SetPlayerBikeID(nowBike);
  game->GoRoomScene();
}

void BikeListCtr::OnBuyBtn() {
  GameCtr* game = GameCtr::_self.get();
  if (!game || ifPaint) return;
  ComputeStates();
  if (nowBike < 0 || nowBike >= static_cast<int>(bikeState.size())) return;
  // The button is enabled only for an affordable bike for sale, but two presses can land in one
  // frame: check again so a bike is never paid twice and money never goes below zero.
  if (bikeState[static_cast<size_t>(nowBike)] != 1) return;
  if (game->money < game->bikeInfo->bikes[static_cast<size_t>(nowBike)].cost) return;
  if (buyVFX) {
    buyVFX->setActive(true);
    if (auto* ps = buyVFX->component<engine::ParticleSystem>()) ps->play();
  }
  game->BuyBike(nowBike);
  // The bought bike becomes the player's bike at once, with no confirm needed.
  game->SetPlayerBikeID(nowBike);
  ComputeStates();
  applyPanel();
}

void BikeListCtr::OnPaintBtn() {
  if (ifPaint || nowBike < 0 || nowBike >= static_cast<int>(bikeCList.size())) return;
  DiveZevuvOzovUrOzuDuzERU::Event("paint_custom_bike");
  isDrag = false;
  deltaMouseX = 0;
  stopSlide();
  // Stopping the slide may leave the row between two bikes, so it is placed exactly. From here on
  // nowBike stays fixed, since onUpdate returns early while ifPaint is set.
  thisTrans->setLocalPosition({-static_cast<float>(nowBike) * bikeGap, 0, 0});
  ifPaint = true;
  setActive(selectMainUI, false);
  setActive(paintMainUI, true);
  if (_paintCtr) _paintCtr->StartPaintMode(nowBike);
  turnHolderTo({0, 0, 0}, 0.5f);
}

void BikeListCtr::OnLeftBtn() {
  if (ifPaint || nowBike <= 0) return;
  slideTo(-static_cast<float>(nowBike - 1) * bikeGap, 0.2f, false);
}

void BikeListCtr::OnRightBtn() {
  if (ifPaint || nowBike >= static_cast<int>(bikeCList.size()) - 1) return;
  slideTo(-static_cast<float>(nowBike + 1) * bikeGap, 0.2f, false);
}

void BikeListCtr::BackToSelect() {
  ifPaint = false;
  isDrag = false;
  deltaMouseX = 0;
  setActive(selectMainUI, true);
  setActive(paintMainUI, false);
  if (_paintCtr) _paintCtr->StopPaintMode();
  // Names and results share the index of bikeCList, so the current bike gets an empty entry
  // instead of being left out.
  std::vector<std::string> names;
  for (size_t i = 0; i < bikeCList.size(); ++i) names.push_back(static_cast<int>(i) != nowBike && bikeCList[i] ? bikeCList[i]->bikeName : std::string());
  auto stored = Pelmar::Texture2DSaver::GetAll(names);
  for (size_t i = 0; i < bikeCList.size(); ++i)
    if (static_cast<int>(i) != nowBike && bikeCList[i]) bikeCList[i]->LoadTex(stored[i]);
  turnHolderTo(seletedBikeCEuler, 0.5f);
}

// ---------------------------------------------------------------------------------------------

const std::vector<std::string>& PaintCtr::savedPaintings() { return savedList(); }

void PaintCtr::showCan(bool on) {
  if (paintCan) paintCan->gameObject()->setActive(on);
}

void PaintCtr::Init() {
  showCan(false);
  if (!mainCam) mainCam = engine::Camera::main();
  _texture2D = std::make_shared<engine::Texture>(t2dSize, t2dSize, engine::TextureFormat::RGBA8);
  brushColor.clear();
  // The block is read from the brush's corner, so the brush must be at least brushSize in both
  // directions. A smaller or absent one is replaced by a generated disc of that size.
  if (_brush && _brush->width() >= brushSize && _brush->height() >= brushSize) {
    brushColor = _brush->getPixels(0, 0, brushSize, brushSize);
  } else {
    auto disc = paint::softDiscBrush(brushSize);
    for (auto c : disc) brushColor.push_back(engine::toColor(c));
    engine::log::warning("PaintCtr: no readable {0}x{0} brush; using a soft disc", brushSize);
  }
  clearColors.assign(static_cast<size_t>(t2dSize) * static_cast<size_t>(t2dSize), engine::Color{1, 1, 1, 0});
}

void PaintCtr::StartPaintMode(int bikeID) {
  canPaint = true;
  bikeFileName = paintImageName(bikeID);
  // The texture is shared with the holder, so a stroke shows on the bike as soon as it is applied.
  // With an id outside the row the painter keeps the texture it had.
  if (_bikeListCtr && bikeID >= 0 && bikeID < static_cast<int>(_bikeListCtr->bikeCList.size()) &&
      _bikeListCtr->bikeCList[static_cast<size_t>(bikeID)])
    _texture2D = _bikeListCtr->bikeCList[static_cast<size_t>(bikeID)]->t2d;
}

void PaintCtr::StopPaintMode() {
  canPaint = false;
  // A stroke may be under way, and once canPaint is false onUpdate returns before its release
  // check, so the stroke, the can and the effect are ended here.
  isDrawing = false;
  showCan(false);
  if (paintVFX) paintVFX->stop();
}

void PaintCtr::SetColor(engine::Color _color) {
  ifChooseColor = true;
  // Alpha is left alone because it carries the brush's shape; only the tint changes.
  for (auto& c : brushColor) {
    c.r = _color.r;
    c.g = _color.g;
    c.b = _color.b;
  }
  if (paintVFX) paintVFX->startColor = _color;
}

void PaintCtr::onUpdate() {
  if (!canPaint || !ifChooseColor) return;
  if (engine::Input::pointerDown() && !pointerOverUi()) {
    showCan(true);
    isDrawing = true;
    if (paintVFX) paintVFX->play();
  }
  // The release is checked before painting, so the frame that ends a stroke adds no stamp.
  if (isDrawing && engine::Input::pointerUp()) {
    showCan(false);
    isDrawing = false;
    if (paintVFX) paintVFX->stop();
  }
  if (isDrawing) {
    Vec2 p = engine::Input::pointerPosition();
    // The stamp lies a sixth of the screen width away from the pointer along y, in whole pixels:
    // 180 on a width of 1080.
    p.y += static_cast<float>(engine::Screen::width() / 6);
    PaintAt(p);
  }
}

bool PaintCtr::PaintAt(Vec2 screenPoint) {
  if (!mainCam || !_texture2D) return false;
  engine::Ray ray = mainCam->screenPointToRay(screenPoint);
  auto hit = engine::physics::raycast(ray, 1000, engine::layers::mask({paintLayer}));
  // A miss hides the can but leaves isDrawing set, so the stroke goes on once the pointer is back
  // over the bike.
  if (!hit) {
    showCan(false);
    return false;
  }
  showCan(true);
  if (paintCan) paintCan->setPosition(hit->point);
  int size = std::min(_texture2D->width(), _texture2D->height());
  // The hit's second set of texture coordinates places the stamp. An empty rectangle leaves
  // nothing to blend but still counts as a hit, so the result is true.
  paint::StampRect r = paint::stampRect(hit->textureCoord2.x, hit->textureCoord2.y, size, brushSize);
  if (r.w <= 0 || r.h <= 0) return true;
  // Only the block is read, blended and written back, so the upload is just that block.
  auto& block = stampBlock_;
  block.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
  // The texture is read as one row after another with size as the row length, which relies on it
  // being square. With size 512, r.x = 10 and r.y = 3, the first row starts at 3 * 512 + 10 =
  // 1546.
  auto all = _texture2D->pixels32();
  for (int row = 0; row < r.h; ++row)
    std::copy_n(all.begin() + (r.y + row) * size + r.x, r.w, block.begin() + row * r.w);
  if (!paint::blendBlock(block, r.w, r.h, brushColor, brushSize)) engine::log::info("paint: a blended value left 0..1");
  _texture2D->setPixels32(r.x, r.y, r.w, r.h, block);
  _texture2D->apply();
  return true;
}

void PaintCtr::OnClearBtn() {
  if (!_texture2D) return;
  // White with zero alpha is the unpainted state. Only the texture changes here; the stored file
  // stays until OnSaveBtn succeeds.
  _texture2D->fill({1, 1, 1, 0});
  _texture2D->apply();
}

void PaintCtr::OnCancelBtn() {
  // BackToSelect stops its painter itself, so StopPaintMode is called directly only when there is
  // no list.
  if (_bikeListCtr) _bikeListCtr->BackToSelect();
  else StopPaintMode();
}

bool PaintCtr::OnSaveBtn() {
  DiveZevuvOzovUrOzuDuzERU::Event("save_custom_bike");
  if (!_texture2D) return false;
  // The old file is replaced by an atomic rename, never removed first: a failed save keeps it.
  std::string why;
  auto saved = Pelmar::Texture2DSaver::Save(*_texture2D, bikeFileName, &why);
  if (!saved) {
    engine::log::warning("paint: {} not saved ({}); still painting", bikeFileName, why);
    // After a failed save the paint mode and the texture stay as they are, so the player can try
    // again.
    fName.clear();
    return false;
  }
  fName = *saved;
  // Each successful save adds an entry, so a bike saved twice is listed twice.
  savedList().push_back(fName);
  if (_bikeListCtr) _bikeListCtr->BackToSelect();
  else StopPaintMode();
  return true;
}

// ---------------------------------------------------------------------------------------------

void ColorPanelCtr::onWake() {
  colorBtnGroup.clear();
  for (auto* b : gameObject()->componentsInChildren<engine::ui::Button>(true)) colorBtnGroup.push_back(b);
}

void ColorPanelCtr::OnColorChoose(engine::ui::Image* _colorBtnImage) {
  if (!_colorBtnImage) return;
  // All buttons are enabled before the chosen one is disabled, which makes the previous choice
  // available again.
  for (auto& b : colorBtnGroup)
    if (b) b->setInteractable(true);
  if (auto* chosen = _colorBtnImage->gameObject()->component<engine::ui::Button>()) chosen->setInteractable(false);
  if (_paintCtr) _paintCtr->SetColor(_colorBtnImage->color);
  engine::log::info("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", _colorBtnImage->color.r, _colorBtnImage->color.g,
                    _colorBtnImage->color.b, _colorBtnImage->color.a);
}
