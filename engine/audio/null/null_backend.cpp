// The null backend: voices keep their time and nothing is heard; with a capture it mixes them
// itself (linear interpolation, balance pan, inverse distance) into the capture's WAV stream.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/backend.h"

namespace engine::audio::detail {

// Plays voices in software against a counter of output frames. Each mixing call turns seconds into
// a target frame and works towards it in blocks, moving unpaused voices on by clip rate and pitch.
// Without a capture only the positions move; with one, samples are interpolated, weighted by the
// left and right gains and summed into a shared block that goes to the WAV stream. A one-shot that
// runs out is marked during a block and removed after it, and from then on its id is no longer
// found.
void channelGains(const VoiceState& v, const ListenerState& listener, float& left, float& right) {
  float gain = std::clamp(v.gain, 0.0f, 1.0f) * std::clamp(listener.gain, 0.0f, 1.0f);
  left = right = gain;
  if (!v.spatial) return;
  // The inverse rotation turns the offset into the listener's own axes, where x is the sideways
  // part that sets the pan.
  const Vec3 rel = glm::inverse(listener.rotation) * (v.position - listener.position);
  const float distance = glm::length(rel);
  const float nearest = std::max(v.minDistance, 1e-4f);
  // clamp needs ordered bounds, so a maximum below the minimum is raised to it; the floor on the
  // minimum also keeps the division from reaching zero.
  const float d = std::clamp(distance, nearest, std::max(nearest, v.maxDistance));
  gain *= nearest / d;
  const float pan = distance > 1e-5f ? std::clamp(rel.x / distance, -1.0f, 1.0f) : 0.0f;
  // Only the far side is turned down: a pan of 0.6 leaves the left 0.4 of the gain and the right
  // all of it, and a centred voice keeps full gain on both.
  left = gain * std::min(1.0f, 1 - pan);
  right = gain * std::min(1.0f, 1 + pan);
}

namespace {

class NullBackend final : public Backend {
 public:
  explicit NullBackend(std::unique_ptr<WavStream> capture) : capture_(std::move(capture)) {
    voices_.reserve(kMaxVoices);
    if (capture_) mix_.resize(2 * kBlock);
  }

  const char* name() const override { return capture_ ? "null-capture" : "null"; }
  bool heard() const override { return capture_ != nullptr; }

  bool start(uint32_t id, ClipRef clip, const VoiceState& state) override {
    if (voices_.size() >= size_t(kMaxVoices) || !clip) return false;
    voices_.push_back({id, std::move(clip), state, 0, false});
    return true;
  }
  void update(uint32_t id, const VoiceState& state) override {
    if (Voice* v = find(id)) v->state = state;
  }
  void setPaused(uint32_t id, bool paused) override {
    if (Voice* v = find(id)) v->paused = paused;
  }
  void stop(uint32_t id) override {
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; }),
                  voices_.end());
  }
  bool alive(uint32_t id) override { return find(id) != nullptr; }
  double position(uint32_t id) override {
    const Voice* v = find(id);
    return v ? v->position / v->clip->sampleRate() : 0;
  }
  void setListener(const ListenerState& listener) override { listener_ = listener; }

  void mixUntil(double seconds) override {
    const int64_t target = std::llround(seconds * kSampleRate);
    // With nothing to play or record the clock jumps to the target; max keeps an earlier time from
    // moving it back.
    if (!capture_ && voices_.empty()) done_ = std::max(done_, target);
    while (done_ < target) {
      const size_t frames = size_t(std::min<int64_t>(target - done_, kBlock));
      // Voices add themselves to the block, so it has to start from silence.
      if (capture_) std::fill(mix_.begin(), mix_.begin() + ptrdiff_t(2 * frames), 0.0f);
      for (Voice& v : voices_)
        if (!v.paused) play(v, frames);
      // Removal waits until the loop over the voices is done, since erasing inside it would
      // invalidate the iteration.
      voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.ended; }),
                    voices_.end());
      if (capture_) capture_->write(mix_.data(), frames);
      done_ += int64_t(frames);
    }
  }

  Result<> finish() override { return capture_ ? capture_->close() : Result<>{}; }

 private:
  static constexpr int64_t kBlock = 1024;
  struct Voice {
    uint32_t id;
    ClipRef clip;
    VoiceState state;
    double position;  // in clip samples
    bool paused;
    bool ended = false;
  };

  Voice* find(uint32_t id) {
    for (Voice& v : voices_)
      if (v.id == id && !v.ended) return &v;
    return nullptr;
  }

  /// Advances `v` by `frames` output frames, adding it into the mix when capturing.
  void play(Voice& v, size_t frames) {
    const std::vector<float>& s = v.clip->samples();
    const double length = double(s.size());
    // Clip samples per output frame: a clip at half the output rate played at pitch 2 advances by
    // exactly 1.
    const double step = double(v.clip->sampleRate()) / kSampleRate * std::clamp(v.state.pitch, 0.05f, 8.0f);
    if (length == 0) {
      v.ended = true;
      return;
    }
    if (!capture_) {
      v.position += step * double(frames);
      if (v.position >= length) {
        // A loop keeps its overshoot: position 250 in a clip of 100 samples continues at 50.
        if (v.state.loop)
          v.position = std::fmod(v.position, length);
        else
          v.ended = true;
      }
      return;
    }
    float left, right;
    channelGains(v.state, listener_, left, right);
    float* out = mix_.data();
    for (size_t i = 0; i < frames; ++i) {
      if (v.position >= length) {
        if (!v.state.loop) {
          v.ended = true;
          return;
        }
        v.position = std::fmod(v.position, length);
      }
      const size_t at = size_t(v.position);
      const float frac = float(v.position - double(at));
      float x = s[at];
      if (frac > 0) {
        // Past the last sample the neighbour is the first one when looping and silence otherwise.
        // Position 3.25 gives 0.75 of sample 3 plus 0.25 of sample 4.
        const size_t next = at + 1 < s.size() ? at + 1 : 0;
        const float y = at + 1 < s.size() || v.state.loop ? s[next] : 0.0f;
        x += (y - x) * frac;
      }
      out[2 * i] += x * left;
      out[2 * i + 1] += x * right;
      v.position += step;
    }
    // Marks a voice that ended exactly with the block, so it goes now and not one block later.
    if (v.position >= length && !v.state.loop) v.ended = true;
  }

  std::unique_ptr<WavStream> capture_;
  std::vector<Voice> voices_;
  std::vector<float> mix_;
  ListenerState listener_;
  int64_t done_ = 0;
};

}  // namespace

std::unique_ptr<Backend> makeNullBackend(std::unique_ptr<WavStream> capture) {
  return std::make_unique<NullBackend>(std::move(capture));
}

}  // namespace engine::audio::detail
