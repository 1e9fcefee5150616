#pragma once
// Sound picks: a set of interchangeable clips of which one, drawn at random, plays once at a
// point through engine/audio (a one-shot positional voice that cleans itself up). AudioPart is
// the plain data part embedded in other objects; AudioSetting is the base of settings assets.
//
// Both draw the pitch from `pitchRange` (both ends 1 by default: the clip as recorded, and no
// random number drawn for it).
//
// Costs per play: one or two random draws and one voice start (a few hundred nanoseconds with
// the null backend); with `msg` the log line is formatted as well.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/math/math.h"

namespace Pelmar {

struct AudioPart {
  std::vector<engine::ClipRef> audioClips;
  /// 0 .. 1.
  float audioVolume = 0;
  /// Lowest and highest playback rate; each play draws one uniformly between them.
  engine::Vec2 pitchRange{1, 1};

  /// Plays a clip drawn from the whole set (PelmarExtensions::Rand) once at `position`; with
  /// `msg` it logs "AudioClip <clip> <position> <volume>" in green first. Nothing (and no log)
  /// when the set is empty.
  void PlayAudio(engine::Vec3 position, bool msg);
};

/// The base of settings assets that hold a sound pick; concrete assets derive from it.
class AudioSetting {
 public:
  std::vector<engine::ClipRef> audioClips;
  float audioVolume = 0;
  engine::Vec2 pitchRange{1, 1};

  /// Plays the clip at a uniformly random index once at `position` (nothing when empty).
  void PlayAudio(engine::Vec3 position);

  virtual ~AudioSetting() = 0;
};

}  // namespace Pelmar
