#pragma once
// Teaches the pacing. The stamina gauge shows the rhythm in every race: as the stamina runs low
// it pulses, faster the lower it gets, under a "REST" cue that stays while the stamina comes
// back; once it has recovered the gauge flashes "GO" for a moment. And when the stamina runs out,
// a short line tells the player to rest and tap again, until it has come back; that line only
// shows while the player has not won most of their last three races (recent_races).
#include <string>

#include "engine/core/core.h"
#include "engine/ui/fwd.h"

class Racer;

class StaminaHint : public engine::Component {
 public:
  enum class Cue { None, Rest, Go };

  engine::Ref<Racer> racer;
  /// The hint line's object (a label), hidden until needed.
  engine::Ref<engine::GameObject> hintLine;
  /// The stamina gauge, which pulses with the cue.
  engine::Ref<engine::Transform> staminaGauge;
  /// The cue's word beside the gauge ("REST", "GO"), hidden while there is no cue.
  engine::Ref<engine::ui::Label> cueLabel;
  /// Shares of the maximum stamina: below `lowShare` the gauge asks for a rest; at
  /// `recoveredShare` after that it says go (and the hint line goes away).
  float lowShare = 0.3f;
  float recoveredShare = 0.5f;
  /// Seconds the "GO" cue shows.
  float goSeconds = 1.5f;

  static constexpr const char* kText = "Out of stamina!\nRest a moment, then tap again";
  static constexpr const char* kRestText = "<#ff5a5f>REST</color>";
  static constexpr const char* kGoText = "<#4cd964>GO!</color>";

  bool showing() const { return showing_; }
  Cue cue() const { return cue_; }
  /// Whether the hint line may show in this race (read from the record at the start).
  bool teaching() const { return teaching_; }

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void show(bool on);
  void setCue(Cue cue);
  void pulseGauge(float dt);
  bool showing_ = false;
  bool teaching_ = true;
  bool restArmed_ = false;  // a rest was asked for and the stamina has not recovered yet
  Cue cue_ = Cue::None;
  double goUntil_ = 0;
  float phase_ = 0;  // of the gauge's pulse, in turns
  engine::Vec3 gaugeScale_{1};
};
