/*
 * Both classes pick a clip, then share one helper that chooses the pitch and starts the voice.
 * They differ in how the clip is drawn, and only AudioPart can log. An empty set returns before
 * any draw.
 */
#include "toolkit/behaviours/sound_picks/sound_picks.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "toolkit/foundation/collections/collections.h"
#include "toolkit/foundation/extensions/extensions.h"

namespace Pelmar {

namespace {
void playAt(const engine::ClipRef& clip, engine::Vec3 position, float volume, engine::Vec2 pitchRange) {
  const float pitch = pitchRange.x == pitchRange.y ? pitchRange.x : engine::Random::range(pitchRange.x, pitchRange.y);
  // Keeps the rate positive and bounded: a range of 0 to 0 plays at 0.05, 10 to 10 at 8.
  engine::audio::playClipAtPoint(clip, position, volume, std::clamp(pitch, 0.05f, 8.0f));
}
}  // namespace

void AudioPart::PlayAudio(engine::Vec3 position, bool msg) {
  if (audioClips.empty()) return;
  const engine::ClipRef& clip = PelmarExtensions::Rand(audioClips);
  if (msg) {
    // An empty slot can be drawn too, and is logged as null.
    const std::string text = fmt::format("AudioClip {0} ({1:.2f}, {2:.2f}, {3:.2f}) {4}", clip ? clip->name() : "null",
                                         position.x, position.y, position.z, audioVolume);
    engine::log::info(PelmarStringExtensions::AddColor(text, {0, 1, 0, 1}));
  }
  playAt(clip, position, audioVolume, pitchRange);
}

// Pure virtual keeps the class abstract, but derived destructors still call this one, so it needs
// a body.
AudioSetting::~AudioSetting() = default;

void AudioSetting::PlayAudio(engine::Vec3 position) {
  if (audioClips.empty()) return;
  playAt(audioClips[size_t(engine::Random::range(0, int(audioClips.size())))], position, audioVolume, pitchRange);
}

}  // namespace Pelmar
