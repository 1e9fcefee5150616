#pragma once
// Keeps a race readable for a player who falls behind. While the front rival is more than
// `showGap` ahead, a small picture in the top corner (a second camera) shows the leader, with
// how far ahead they are; when a rival crosses the line the picture cuts to them at the finish
// for `finishCutSeconds`. Once every rival has finished, a SKIP button lets the player run the
// rest of their ride faster (`onSkip`: the director speeds the same simulation up; the place
// and the prize come out as they would at normal speed).
#include <functional>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/fwd.h"
#include "engine/ui/fwd.h"

class Racer;

class RaceWatch : public engine::Component {
 public:
  /// The picture's camera (disabled while hidden) and its frame and caption on the canvas.
  engine::Ref<engine::Camera> camera;
  engine::Ref<engine::GameObject> frame;
  engine::Ref<engine::ui::Label> caption;
  /// The skip button's object, shown while skipping is possible.
  engine::Ref<engine::GameObject> skipButton;
  /// Called when the player taps SKIP.
  std::function<void()> onSkip;

  /// Scene units the front rival must lead by before the picture shows.
  float showGap = 12;
  /// Seconds (game time) the picture stays on a rival who has just finished.
  float finishCutSeconds = 2.5f;
  /// The camera's place relative to the racer it watches: ahead and to the side, looking back.
  engine::Vec3 cameraOffset{3.6f, 1.6f, -3.4f};

  /// The field by lane and the player's lane, given by the director at GO.
  void Init(const std::vector<engine::Ref<Racer>>& racers, int playerLane);
  /// Runs `onSkip` when skipping is possible now (the button's handler).
  void Skip();

  /// Every rival has finished and the player has not: the rest can be skipped.
  bool canSkip() const;
  bool showing() const { return showing_; }
  /// The lane the picture watches, -1 when hidden.
  int watchedLane() const { return showing_ ? watched_ : -1; }
  /// The caption for a leader `gap` scene units ahead ("LEADER +42 m"), and for a rival's finish.
  static std::string GapText(float gap);
  static constexpr const char* kFinishedText = "RIVAL FINISHED";

 protected:
  void onStart() override;
  void onLateUpdate() override;

 private:
  void show(bool on);
  std::vector<engine::Ref<Racer>> racers_;
  std::vector<bool> finished_;
  int playerLane_ = -1;
  int watched_ = -1;
  int cutLane_ = -1;
  double cutUntil_ = -1;
  bool showing_ = false;
  bool skipped_ = false;
  bool captionPrepared_ = false;
};
