// Clips and the synthesizer that makes them from notes.
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"

namespace engine {

// Turns a list of notes into one clip of samples within [-1, 1]. make() first finds where the last
// note ends, then runs each note through its wave or noise, a low-pass, a high-pass and its
// envelope, and adds it at its start. Phase, filter and noise state begin afresh with each note,
// so notes affect each other only through the sum, which is clamped at the end.
AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate)
    : name_(std::move(name)), samples_(std::move(samples)), sampleRate_(std::max(1, sampleRate)) {}

namespace audio::synth {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The strict comparisons skip an attack or decay of zero before it could be divided by. With a
// sustain of 0.5, halfway through the decay gives 1 - 0.5 * 0.5 = 0.75. Release scales whatever
// level was reached, so a note too short for its decay still fades out.
float envelopeAt(const Envelope& e, float t, float seconds) {
  float level = 1;
  if (t < e.attack) {
    level = t / e.attack;
  } else if (t < e.attack + e.decay) {
    level = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
  } else {
    level = e.sustain;
  }
  const float left = seconds - t;
  if (e.release > 0 && left < e.release) level *= std::max(0.0f, left / e.release);
  return level;
}

/// One period's value at `phase` in [0, 1).
float waveAt(Wave wave, double phase) {
  switch (wave) {
    case Wave::Sine:
      return float(std::sin(kTwoPi * phase));
    case Wave::Triangle:
      // Rises from -1 at phase 0 to 1 at 0.5 and falls back, crossing 0 at 0.25 and 0.75.
      return float(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
    case Wave::Square:
      return phase < 0.5 ? 1.0f : -1.0f;
    case Wave::Saw:
      return float(2 * phase - 1);
    case Wave::Noise:
      return 0;
  }
  return 0;
}

/// The note's own generator (xorshift32), so noise never draws on the game's random numbers.
float noise(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return float(state) / 2147483648.0f - 1.0f;
}

/// Coefficient of a one-pole low-pass at `hz`.
float onePole(float hz, int rate) { return 1.0f - float(std::exp(-kTwoPi * hz / rate)); }

}  // namespace

ClipRef make(std::string name, const std::vector<Note>& notes, int sampleRate) {
  sampleRate = std::max(1, sampleRate);
  // Both passes share this rounding, so the second cannot write past the length found by the
  // first.
  auto span = [sampleRate](const Note& n) {
    const size_t first = size_t(std::llround(std::max(0.0f, n.start) * double(sampleRate)));
    const size_t count = n.seconds > 0 ? size_t(std::llround(double(n.seconds) * sampleRate)) : 0;
    return std::pair{first, count};
  };
  size_t length = 0;
  for (const Note& n : notes) {
    auto [first, count] = span(n);
    if (count) length = std::max(length, first + count);
  }
  std::vector<float> out(length, 0.0f);
  for (const Note& n : notes) {
    const auto [first, count] = span(n);
    if (!count) continue;
    const bool sweep = n.endHz > 0 && n.endHz != n.hz && n.hz > 0;
    // The sweep is exponential, with equal musical intervals in equal times: 200 to 800 Hz passes
    // 400 Hz halfway.
    const double ratio = sweep ? std::log(double(n.endHz) / n.hz) : 0;
    const float lowA = n.lowpassHz > 0 ? onePole(n.lowpassHz, sampleRate) : 1;
    const float highA = n.highpassHz > 0 ? onePole(n.highpassHz, sampleRate) : 0;
    // Xorshift never leaves 0, so a zero seed is replaced.
    uint32_t state = n.seed ? n.seed : 1;
    double phase = 0;
    float low = 0, high = 0;
    for (size_t i = 0; i < count; ++i) {
      const float t = float(i) / sampleRate;
      float x;
      if (n.wave == Wave::Noise) {
        x = noise(state);
      } else {
        x = waveAt(n.wave, phase);
        const double hz = sweep ? n.hz * std::exp(ratio * t / n.seconds) : n.hz;
        phase += hz / sampleRate;
        // Wrapping keeps the phase in the range waveAt() needs, and precise in long notes.
        phase -= std::floor(phase);
      }
      low += lowA * (x - low);  // low-pass (a = 1 passes everything)
      // `high` follows the slow part of the signal; subtracting it below leaves the fast part.
      high += highA * (low - high);
      const float y = low - (n.highpassHz > 0 ? high : 0.0f);
      out[first + i] += y * n.volume * envelopeAt(n.envelope, t, n.seconds);
    }
  }
  for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
  return std::make_shared<AudioClip>(std::move(name), std::move(out), sampleRate);
}

}  // namespace audio::synth
}  // namespace engine
