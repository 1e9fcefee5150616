#pragma once
// The bike garage: a row of bike holders browsed by dragging sideways, the state panel of the
// current bike (owned, for sale, locked), buying, selecting, and the spray-painting mode.
//
// Row geometry: holder i sits at local x = i * bikeGap under the list; the list's local x of
// -i * bikeGap centres bike i. A drag across the whole screen width scrolls 15 bikes.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/fwd.h"
#include "engine/tween/tween.h"
#include "engine/ui/fwd.h"

class BikeCtr;
class PaintCtr;

/// One bike holder of the garage row: places its bike model and owns its paint texture.
class BikeContainer : public engine::Component {
 public:
  std::shared_ptr<engine::Material> mat;
  /// 512 x 512 RGBA paint texture; the painting mode paints on it directly.
  std::shared_ptr<engine::Texture> t2d;
  int bikeID = 0;
  std::string bikeName;

  /// Places the bike model under the holder ((-0.8, 0, 0), 180 degrees, x1.5), binds its
  /// material and loads the stored paint.
  void Init(int _bikeID);
  /// The same with the stored image already read (nullptr: none), as the shop does for all
  /// holders at once.
  void Init(int _bikeID, const std::shared_ptr<engine::Texture>& stored);
  /// Shows the stored state of the paint (blank when none).
  void LoadTex();
  void LoadTex(const std::shared_ptr<engine::Texture>& stored);
};

class BikeListCtr : public engine::Component {
 public:
  engine::Ref<engine::Transform> thisTrans;
  static constexpr float bikeGap = 2.0f;
  engine::Vec3 otherBikeCEuler{0, 270, 0};
  engine::Vec3 seletedBikeCEuler{0, 316, 0};
  engine::Ref<PaintCtr> _paintCtr;
  int nowBike = 0;
  std::vector<int> bikeState;
  std::vector<engine::Ref<BikeContainer>> bikeCList;
  bool ifInit = false;
  bool ifPaint = false;
  engine::Ref<engine::GameObject> selectMainUI, paintMainUI;
  engine::Ref<engine::GameObject> state_0_UI, state_1_UI, state_2_UI;
  engine::Ref<engine::ui::Label> costT, unlocklvT;
  engine::Ref<engine::ui::Button> buyBtn;
  engine::Ref<engine::GameObject> buyVFX;
  float startMouseX = 0, lastMouseX = 0, nowMouseX = 0, deltaMouseX = 0;
  bool isDrag = false;
  engine::Ref<engine::GameObject> leftArrow, rightArrow;

  void Init(int playerBikeID);
  void OnBackBtn();
  /// Rides the current bike (only an owned one) and goes back to the room.
  void OnConfirmBtn();
  /// Buys the current bike when it is for sale and affordable; it becomes the ridden bike.
  void OnBuyBtn();
  void OnPaintBtn();
  /// Steps the row one bike left or right (the arrow hints).
  void OnLeftBtn();
  void OnRightBtn();
  /// Ends the painting mode; every other holder shows its stored paint again.
  void BackToSelect();
  void ComputeStates();

  /// The bike nearest the centre for a list x (halves go to the even neighbour).
  static int NearestBike(float listX);
  /// Drag limits of the list x for `holders` bikes: [-(holders - 0.66) * 2, 1].
  static float ClampListX(float x, int holders);
  /// List x that centres a bike; an id outside the row centres bike 0.
  float ListXFor(int bikeID) const;

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  // The list's slides and the current holder's turn are tweens owned here, so they end with
  // the garage. A slide does not stop the ones running: the one made last writes last, so the
  // list follows the newest (a drag makes one every frame).
  void slideTo(float x, float seconds, bool linear);
  void stopSlide() { engine::tween::killTarget(thisTrans.get()); }
  void turnHolderTo(engine::Vec3 euler, float seconds);
  void applyPanel();
  void showNeighbours(bool shown);
  float dragTarget_ = 0;
};

class PaintCtr : public engine::Component {
 public:
  engine::Ref<engine::Camera> mainCam;
  engine::Ref<BikeListCtr> _bikeListCtr;
  /// Brush image, brushSize x brushSize; its alpha is the brush shape.
  std::shared_ptr<engine::Texture> _brush;
  engine::Ref<engine::Transform> paintCan;
  engine::Ref<engine::ParticleSystem> paintVFX;
  std::string bikeFileName;
  std::shared_ptr<engine::Texture> _texture2D;
  int t2dSize = 512;
  int brushSize = 64;
  std::vector<engine::Color> clearColors;
  bool ifChooseColor = false;
  bool canPaint = false;
  bool isDrawing = false;
  std::vector<engine::Color> brushColor;
  /// File name of the last save ("" before, or after a failed save).
  std::string fName;
  /// Layer the bike models' paint colliders are on.
  std::string paintLayer = "paintCanvas";
  /// A short line on the garage's screen telling how the last save went; shown for a few
  /// seconds (optional: without it the outcome is only logged).
  engine::Ref<engine::ui::Label> saveNoticeT;
  static constexpr const char* kSavedText = "Paint job saved";
  static constexpr const char* kSaveFailedText = "Not saved: the bike's picture could not be written";
  static constexpr float kNoticeSeconds = 2.5f;

  void Init();
  void StartPaintMode(int bikeID);
  void StopPaintMode();
  void SetColor(engine::Color _color);
  void OnClearBtn();
  void OnCancelBtn();
  /// Saves the painting atomically and returns to browsing; a failed save keeps the old file
  /// and stays in the painting mode. Returns whether it saved.
  bool OnSaveBtn();
  /// One stroke pass at a screen point (pixels): ray, stamp, upload. False when nothing was hit.
  bool PaintAt(engine::Vec2 screenPoint);
  /// Paints the stroke from `from` to `to` (screen pixels): stamps `kStrokeSpacing` pixels
  /// apart along the segment (at most `kMaxStampsPerStroke`, spread evenly), one upload.
  /// Returns the number of stamps that hit the bike.
  int PaintStroke(engine::Vec2 from, engine::Vec2 to);
  static constexpr float kStrokeSpacing = 6;  // screen pixels between stamps of a drag
  static constexpr int kMaxStampsPerStroke = 96;

  /// The latest files saved this run (at most engine::kReportKept), oldest first (for the run
  /// report), and how many saves there were in all.
  static const std::deque<std::string>& savedPaintings();
  static uint64_t savedPaintingCount();

 protected:
  void onUpdate() override;

 private:
  void showCan(bool on);
  void showNotice(const char* text);
  /// Ray and stamp without the upload; false when nothing was hit.
  bool stampAt(engine::Vec2 screenPoint);
  std::vector<engine::Color32> stampBlock_;
  std::optional<engine::Vec2> lastStrokePoint_;  // where this stroke's last frame painted
  double noticeUntil_ = -1;
};

class ColorPanelCtr : public engine::Component {
 public:
  engine::Ref<PaintCtr> _paintCtr;
  std::vector<engine::Ref<engine::ui::Button>> colorBtnGroup;
  /// Makes the chosen button the selected one and hands its colour to the painter.
  void OnColorChoose(engine::ui::Image* _colorBtnImage);

 protected:
  void onWake() override;
};
