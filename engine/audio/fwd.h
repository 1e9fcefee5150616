#pragma once
// The audio module's classes declared, for headers that name them without using them.
// Include audio.h to use one.

namespace engine {

class AudioClip;
class AudioSource;
class AudioListener;

namespace audio {
struct Wav;
namespace synth {
struct Envelope;
struct Note;
}  // namespace synth
}  // namespace audio

}  // namespace engine
