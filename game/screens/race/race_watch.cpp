#include "game/screens/race/race_watch.h"

#include <cmath>

#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/models/racer.h"

void RaceWatch::onStart() {
  show(false);
  if (skipButton) skipButton->setActive(false);
}

void RaceWatch::Init(const std::vector<engine::Ref<Racer>>& racers, int playerLane) {
  racers_ = racers;
  playerLane_ = playerLane;
  finished_.assign(racers.size(), false);
}

bool RaceWatch::canSkip() const {
  if (playerLane_ < 0 || size_t(playerLane_) >= racers_.size()) return false;
  const Racer* player = racers_[size_t(playerLane_)].get();
  if (!player || player->ifFinished || !player->ifGameStar) return false;
  bool anyRival = false;
  for (size_t i = 0; i < racers_.size(); ++i) {
    const Racer* r = racers_[i].get();
    if (int(i) == playerLane_ || !r) continue;
    if (!r->ifFinished) return false;
    anyRival = true;
  }
  return anyRival;
}

void RaceWatch::Skip() {
  if (skipped_ || !canSkip()) return;
  skipped_ = true;
  if (skipButton) skipButton->setActive(false);
  if (onSkip) onSkip();
}

std::string RaceWatch::GapText(float gap) {
  return fmt::format("LEADER +{} m", static_cast<int>(std::lround(std::max(gap, 0.0f))));
}

void RaceWatch::onLateUpdate() {
  if (!captionPrepared_) {
    // Every glyph the caption and the skip button can show, laid out while hidden (the canvas
    // has its scale by the first late update): their first showing mid-race then allocates
    // nothing. The
    // digits go in groups as long as real gaps, as a longer line would shrink to other sizes.
    if (engine::ui::Label* label = caption.get())
      label->prepare({kFinishedText, "LEADER +9 m", "LEADER +10 m", "LEADER +234 m", "LEADER +567 m", "LEADER +890 m"});
    if (skipButton)
      if (auto* label = skipButton->componentInChildren<engine::ui::Label>(true)) label->prepare({label->text()});
    captionPrepared_ = true;
  }
  if (skipButton) skipButton->setActive(!skipped_ && canSkip());
  const Racer* player =
      playerLane_ >= 0 && size_t(playerLane_) < racers_.size() ? racers_[size_t(playerLane_)].get() : nullptr;
  if (!player || player->ifFinished || !player->ifGameStar) {
    show(false);
    return;
  }
  const double now = engine::Time::time();
  const float playerX = player->transform()->position().x;
  // A rival who has just crossed the line takes the picture for a moment.
  for (size_t i = 0; i < racers_.size(); ++i) {
    const Racer* r = racers_[i].get();
    if (int(i) == playerLane_ || !r || finished_[i] || !r->ifFinished) continue;
    finished_[i] = true;
    cutLane_ = int(i);
    cutUntil_ = now + finishCutSeconds;
  }
  int lane = -1;
  float frontX = playerX;
  if (now < cutUntil_) {
    lane = cutLane_;
    frontX = racers_[size_t(lane)]->transform()->position().x;
  } else {
    // Otherwise the rival furthest ahead that is still riding.
    for (size_t i = 0; i < racers_.size(); ++i) {
      const Racer* r = racers_[i].get();
      if (int(i) == playerLane_ || !r || r->ifFinished) continue;
      const float x = r->transform()->position().x;
      if (lane < 0 || x > frontX) {
        lane = int(i);
        frontX = x;
      }
    }
  }
  if (lane < 0 || frontX - playerX <= showGap) {
    show(false);
    return;
  }
  watched_ = lane;
  show(true);
  const engine::Vec3 target = racers_[size_t(lane)]->transform()->position();
  if (engine::Camera* cam = camera.get()) {
    cam->transform()->setPosition(target + cameraOffset);
    cam->transform()->lookAt(target + engine::Vec3(0, 0.9f, 0));
  }
  if (engine::ui::Label* label = caption.get()) {
    std::string text = now < cutUntil_ ? std::string(kFinishedText) : GapText(frontX - playerX);
    if (label->text() != text) label->setText(std::move(text));
  }
}

void RaceWatch::show(bool on) {
  if (on == showing_ && (!camera || camera->enabled() == on)) return;
  showing_ = on;
  if (engine::Camera* cam = camera.get()) cam->setEnabled(on);
  if (frame) frame->setActive(on);
}
