/*
 * Turns pointer drags into paint on the shown bike's texture, and saves the result. Init prepares
 * the brush, StartPaintMode selects the texture and file name, and SetColor must have been called
 * once before onUpdate accepts a stroke. Each frame of a drag goes through PaintStroke, which
 * spaces out the stamps, and stampAt, which casts a ray at the bike and blends the brush in; the
 * texture is applied once after them. Leaving the mode stops the can, the mist and the sound
 * together.
 */
#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/texture.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/garage/garage_parts.h"
#include "game/screens/garage/paint_stamp.h"
#include "game/shell/game_sounds.h"
#include "game/shell/sdk_wrapper.h"

using engine::Vec2;
using engine::Vec3;
using garage_parts::pointerOverUi;
using garage_parts::setActive;

namespace {

engine::Latest<std::string>& savedList() {
  // A function-local static is created on first use and outlives every PaintCtr, so the record of
  // saves survives leaving the garage.
  static engine::Latest<std::string> list(engine::kReportKept);
  return list;
}

}  // namespace

const std::deque<std::string>& PaintCtr::savedPaintings() { return savedList().kept(); }
uint64_t PaintCtr::savedPaintingCount() { return savedList().total(); }

void PaintCtr::showCan(bool on) {
  if (paintCan) paintCan->gameObject()->setActive(on);
}

void PaintCtr::Init() {
  showCan(false);
  if (!mainCam) mainCam = engine::Camera::main();
  _texture2D = std::make_shared<engine::Texture>(t2dSize, t2dSize, engine::TextureFormat::RGBA8);
  brushColor.clear();
  if (_brush && _brush->width() >= brushSize && _brush->height() >= brushSize) {
    // Copied from the brush's corner at its own scale, so a larger brush texture is cropped, not
    // shrunk.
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
  // An unknown id or an empty entry leaves the current texture in place. Otherwise the painter
  // works on the bike's own texture, so strokes show on the model at once.
  if (_bikeListCtr && bikeID >= 0 && bikeID < static_cast<int>(_bikeListCtr->bikeCList.size()) &&
      _bikeListCtr->bikeCList[static_cast<size_t>(bikeID)])
    _texture2D = _bikeListCtr->bikeCList[static_cast<size_t>(bikeID)]->t2d;
}

void PaintCtr::StopPaintMode() {
  canPaint = false;
  isDrawing = false;
  showCan(false);
  if (paintVFX) paintVFX->stop();
  game_sounds::setSpraying(false);
}

void PaintCtr::SetColor(engine::Color _color) {
  ifChooseColor = true;
  // Only red, green and blue change. Alpha holds the brush's soft shape, so it must survive every
  // change of colour.
  for (auto& c : brushColor) {
    c.r = _color.r;
    c.g = _color.g;
    c.b = _color.b;
  }
  if (paintVFX) paintVFX->startColor = _color;
}

void PaintCtr::onUpdate() {
  // Checked before the painting test below, so a notice also runs out after a save has returned to
  // browsing. A value of -1 means that none is showing.
  if (noticeUntil_ >= 0 && engine::Time::time() >= noticeUntil_) {
    noticeUntil_ = -1;
    if (engine::ui::Label* label = saveNoticeT.get())
      if (engine::GameObject* panel = label->gameObject()->parentObject()) panel->setActive(false);
  }
  if (!canPaint || !ifChooseColor) return;
  // The UI test applies only to the start of a stroke; a drag that began on the scene goes on when
  // it crosses a button.
  if (engine::input::pointerDown() && !pointerOverUi()) {
    showCan(true);
    isDrawing = true;
    lastStrokePoint_.reset();
    if (paintVFX) paintVFX->play();
    game_sounds::setSpraying(true);
  }
  if (isDrawing && engine::input::pointerUp()) {
    showCan(false);
    isDrawing = false;
    lastStrokePoint_.reset();
    if (paintVFX) paintVFX->stop();
    game_sounds::setSpraying(false);
  }
  if (isDrawing) {
    // The paint lands under the finger, where the spray can shows; a drag paints the whole
    // segment it moved along since the last frame, however fast it went.
    const Vec2 p = engine::input::pointerPosition();
    // In a stroke's first frame there is no last point, so both ends are the same and PaintStroke
    // places a single stamp.
    PaintStroke(lastStrokePoint_.value_or(p), p);
    lastStrokePoint_ = p;
  }
}

int PaintCtr::PaintStroke(Vec2 from, Vec2 to) {
  const float length = glm::length(to - from);
  // A drag of 2.5 spacings rounds up to 3 stamps, at one third, two thirds and the end. The upper
  // limit bounds the work of one frame; beyond it the stamps lie further apart.
  const int stamps =
      length > 0 ? std::clamp(static_cast<int>(std::ceil(length / kStrokeSpacing)), 1, kMaxStampsPerStroke) : 0;
  // A finger at rest stamps where it is; a moving one stamps the segment from one spacing past
  // the last frame's point (which that frame stamped) to where it is now.
  int hits = stamps == 0 ? stampAt(to) : 0;
  for (int k = 1; k <= stamps; ++k)
    hits += stampAt(from + (to - from) * (static_cast<float>(k) / static_cast<float>(stamps)));
  if (hits > 0) _texture2D->apply();
  return hits;
}

void PaintCtr::showNotice(const char* text) {
  engine::ui::Label* label = saveNoticeT.get();
  if (!label) return;
  label->setText(text);
  // The label sits on a small panel of its own (its parent); both show while the notice lasts.
  if (engine::GameObject* panel = label->gameObject()->parentObject()) panel->setActive(true);
  label->gameObject()->setActive(true);
  noticeUntil_ = engine::Time::time() + kNoticeSeconds;
}

bool PaintCtr::PaintAt(Vec2 screenPoint) {
  if (!stampAt(screenPoint)) return false;
  _texture2D->apply();
  return true;
}

// True means the ray met the bike, even if the stamp covers no pixels. The change stays unapplied,
// so the caller has to call apply.
bool PaintCtr::stampAt(Vec2 screenPoint) {
  if (!mainCam || !_texture2D) return false;
  engine::Ray ray = mainCam->screenPointToRay(screenPoint);
  auto hit = engine::physics::raycast(ray, 1000, engine::layers::mask({paintLayer}));
  if (!hit) {
    showCan(false);
    return false;
  }
  showCan(true);
  if (paintCan) paintCan->setPosition(hit->point);
  int size = std::min(_texture2D->width(), _texture2D->height());
  // The second set of texture coordinates is used because the paint has its own atlas there.
  paint::StampRect r = paint::stampRect(hit->textureCoord2.x, hit->textureCoord2.y, size, brushSize);
  if (r.w <= 0 || r.h <= 0) return true;
  // Only the block is read, blended and written back, so the upload is just that block.
  auto& block = stampBlock_;
  // The buffer is a member, so its memory is reused from stamp to stamp.
  block.resize(static_cast<size_t>(r.w) * static_cast<size_t>(r.h));
  auto all = _texture2D->pixels32();
  // Pixels lie row after row and `size` is the row length, so this relies on a square texture.
  // With size 100 and a block at x 5, y 2, its second row starts at pixel 305.
  for (int row = 0; row < r.h; ++row)
    std::copy_n(all.begin() + (r.y + row) * size + r.x, r.w, block.begin() + row * r.w);
  if (!paint::blendBlock(block, r.w, r.h, brushColor, brushSize)) engine::log::info("paint: a blended value left 0..1");
  _texture2D->setPixels32(r.x, r.y, r.w, r.h, block);
  return true;
}

void PaintCtr::OnClearBtn() {
  if (!_texture2D) return;
  // White with zero alpha is the unpainted state. The saved file keeps its old content until the
  // next save.
  _texture2D->fill({1, 1, 1, 0});
  _texture2D->apply();
}

void PaintCtr::OnCancelBtn() {
  if (_bikeListCtr)
    _bikeListCtr->BackToSelect();
  else
    StopPaintMode();
}

bool PaintCtr::OnSaveBtn() {
  DiveZevuvOzovUrOzuDuzERU::Event("save_custom_bike");
  if (!_texture2D) return false;
  // The old file is replaced by an atomic rename, never removed first: a failed save keeps it.
  auto saved = Pelmar::Texture2DSaver::Save(*_texture2D, bikeFileName);
  if (!saved) {
    engine::log::warning("paint: {} not saved ({}); still painting", bikeFileName, saved.error());
    showNotice(kSaveFailedText);
    fName.clear();
    return false;
  }
  fName = *saved;
  // Only successful saves are recorded. A failed one returns earlier and stays in paint mode, so
  // the player can try again without losing the work.
  savedList().push(fName);
  showNotice(kSavedText);
  game_sounds::play(Sfx::SaveChime);
  if (_bikeListCtr)
    _bikeListCtr->BackToSelect();
  else
    StopPaintMode();
  return true;
}
