#include "engine/tween/tween.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace engine::tween {

struct Access {
  static Tween make(uint32_t index, uint32_t generation) { return Tween(index, generation); }
  static uint32_t index(const Tween& t) { return t.index_; }
  static uint32_t generation(const Tween& t) { return t.generation_; }
};

namespace {

using detail::Kind;
using detail::Value;

enum Flag : uint16_t {
  kAlive = 1 << 0,
  kStarted = 1 << 1,
  kPaused = 1 << 2,
  kRealTime = 1 << 3,
  kOffset = 1 << 4,
  kFullTurn = 1 << 5,
  kHasTarget = 1 << 6,
  kHasOwner = 1 << 7,
  kOnStepped = 1 << 8,
  kJoined = 1 << 9,       // in the pass: its base is a clock time (or, paused, a play time)
  kRepeats = 1 << 10,     // plays more than once
  kScalar = 1 << 11,      // a single float: the ends live in the Step
  kReadInHead = 1 << 12,  // not joined yet, and its getter sits in the Step's first 16 bytes
  kExtra = 1 << 13,       // has an Extra record
};

// What the frame pass reads for every tween, kept small and dense in creation order so the
// pass streams through memory. Everything rare lives in the tween's Extra record, if any.
struct Step {
  // Joined and playing: the clock (scaled or real) at which its first play begins, so its play
  // time is clock - base with nothing stored per step. Joined and paused: that play time
  // (negative while in the delay). Before it joins, these first 16 bytes are free for its
  // getter (kReadInHead): it joins and starts in the same pass, after which it is not needed.
  double base = 0;
  float inverseDuration = 0;      // 1 / duration, 0 for a zero-length tween; set when it joins
  float from = 0;                 // scalar tweens only; the others keep their ends in Extra
  detail::AnyFn write = nullptr;  // the setter of a value tween (WriteFloatBeside / WriteValueBeside)
  // A float field: the float*. A value tween: the setter's captures, or the Writer* of a
  // setter kept in Extra.
  detail::Capture dest{};
  float duration = 0;
  float to = 0;
  uint32_t slot = 0;
  uint16_t flags = 0;
  Kind kind = Kind::Float;
  Ease ease = kDefaultEase;
};
static_assert(sizeof(Step) == 48, "the pass is memory bound: keep Step small");

// A getter as it sits in the head of a Step.
struct HeadReader {
  detail::ReadBeside read;
  detail::Capture capture;
  void operator()(Value& out) { read(&capture, out); }
};
static_assert(sizeof(HeadReader) == 16);

// Where a slot's Step is and which tween holds it: what a handle check and a move read.
struct SlotInfo {
  uint32_t generation = 1;
  uint32_t at = 0;     // in the list: position of its Step; free: the next free slot
  uint32_t extra = 0;  // 1 + index of its Extra record; 0: none; kFree: the slot is free
};
static_assert(sizeof(SlotInfo) == 12);

// What only some tweens need. Made on first use of a setting that needs it (callbacks,
// repeats, a delay, an owner or target, an ease shape, a getter or setter too large to sit in
// the Step, the ends of tweens of more than one float); a tween without one reads as having
// the defaults below. Records live in blocks that never move, so a callback that makes new
// tweens (and grows the pool) cannot pull its own storage out from under the call.
struct Extra {
  int32_t plays = 1;  // kEndless: for ever
  Repeat repeat = Repeat::Restart;
  bool targetIsTransform = false;
  float delay = 0;
  float shape = std::numeric_limits<float>::quiet_NaN();
  engine::detail::Handle target, owner;
  Value from{}, to{};     // all but scalar tweens
  detail::Reader reader;  // a getter not kept in the Step
  detail::Writer writer;  // a setter not kept in the Step
  Callback started, stepped, finished;
  uint32_t nextFree = 0;  // 1 + index of the next free record; 0: none
};

// Frame times arrive as floats: 0.1f added up ten times is not quite 1, and 0.3f is a little
// more than three 0.1f steps. Times this close to a delay or an end count as reaching it.
constexpr double kTimeEpsilon = 1e-6;

// When the pool is larger than the cache the pass waits on memory: it fetches the Steps well
// ahead, and the setter or field each Step points to half as far ahead.
constexpr size_t kPrefetchAhead = 32;

constexpr uint32_t kBlockBits = 10;
constexpr uint32_t kBlockSize = 1u << kBlockBits;
constexpr uint32_t kExtraBlockBits = 6;
constexpr uint32_t kExtraBlockSize = 1u << kExtraBlockBits;
constexpr uint32_t kFree = ~0u;
constexpr uint32_t kNoSlot = ~0u;
struct StepBlock {
  Step step[kBlockSize];
};
struct SlotBlock {
  SlotInfo info[kBlockSize];
};
struct ExtraBlock {
  Extra extra[kExtraBlockSize];
};

int componentCount(Kind k) {
  switch (k) {
    case Kind::Float:
    case Kind::FloatField:
    case Kind::LocalX:
    case Kind::LocalY:
    case Kind::LocalZ:
      return 1;
    case Kind::Vec2:
      return 2;
    case Kind::Vec3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalEuler:
    case Kind::LocalScale:
      return 3;
    case Kind::Color:
    case Kind::Rotation:
      return 4;
    case Kind::Int:
      return 0;
  }
  return 0;
}

bool isValueKind(Kind k) { return k <= Kind::Color || k == Kind::FloatField; }

Vec3 vec3Of(const Value& v) { return {v.f[0], v.f[1], v.f[2]}; }
void setVec3(Value& v, Vec3 x) { v.f[0] = x.x, v.f[1] = x.y, v.f[2] = x.z, v.f[3] = 0; }
Quat quatOf(const Value& v) { return Quat(v.f[3], v.f[0], v.f[1], v.f[2]); }
void setQuat(Value& v, Quat q) { v.f[0] = q.x, v.f[1] = q.y, v.f[2] = q.z, v.f[3] = q.w; }

float* fieldOf(const Step& s) {
  float* f;
  std::memcpy(&f, s.dest.bytes, sizeof f);
  return f;
}

void writeFloat(Step& s, float v) {
  if (s.kind == Kind::FloatField) {
    *fieldOf(s) = v;
  } else {
    const uint32_t unchanged = 0;
    reinterpret_cast<detail::WriteFloatBeside>(s.write)(&s.dest, 0, &v, 1, &unchanged);
  }
}

// Setters kept in Extra: the Step's bytes hold a pointer to the Writer.
detail::Writer& boxedWriter(detail::Capture* c) {
  detail::Writer* w;
  std::memcpy(&w, c->bytes, sizeof w);
  return *w;
}
size_t writeFloatsBoxed(detail::Capture* first, size_t strideBytes, const float* values, size_t count,
                        const uint32_t* changes) {
  const uint32_t before = *changes;
  auto* bytes = reinterpret_cast<unsigned char*>(first);
  size_t i = 0;
  do {
    Value out;
    out.f[0] = values[i];
    boxedWriter(reinterpret_cast<detail::Capture*>(bytes + i * strideBytes))(out);
  } while (++i < count && *changes == before);
  return i;
}
void writeValueBoxed(detail::Capture* c, const Value& v) { boxedWriter(c)(v); }

// Angle difference folded into (-180, 180].
float shortestDelta(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The flags that send a tween off the short path of the pass; a tween takes the short path
// when exactly kAlive, kStarted and kScalar of these are set.
constexpr uint16_t kSlowPathFlags =
    kAlive | kStarted | kPaused | kHasTarget | kHasOwner | kOnStepped | kRepeats | kScalar;
constexpr uint16_t kShortPath = kAlive | kStarted | kScalar;
// A plain tween (a float with no Extra record: no callbacks, delay, repeats or owner) joins
// and finishes on paths of their own, the two things every tween does once.
constexpr uint16_t kPlainMask = kSlowPathFlags | kJoined | kExtra;
constexpr uint16_t kPlainJoining = kAlive | kScalar;

int32_t lerpInt(int32_t a, int32_t b, float e) {
  double x = double(a) * (1.0 - e) + double(b) * e;
  return int32_t(std::clamp(std::round(x), double(INT32_MIN), double(INT32_MAX)));
}

class TweenSystem final : public Service {
 public:
  static TweenSystem* active;

  TweenSystem() : frame_(Time::frameCount()) { active = this; }
  ~TweenSystem() override {
    if (active == this) active = nullptr;
  }

  void onFrameBegin() override { frame_ = Time::frameCount(); }
  ServiceOrder order() const override { return {ServicePhase::Update, 10}; }
  void onAfterUpdate() override { update(Time::deltaTime(), Time::unscaledDeltaTime(), Time::frameCount()); }

  // Makes a tween at the end of the list; it joins the pass after the frame it was made in.
  // `field` is the float of a FloatField tween.
  Tween make(Kind kind, float seconds, const Value& end, float* field = nullptr) {
    uint32_t slot = takeSlot();
    SlotInfo& info = infoOf(slot);
    const uint32_t pos = positionOf(size_++);
    info.at = pos;
    info.extra = 0;
    if (((pos - blocksStart_) >> kBlockBits) == stepBlocks_.size())
      stepBlocks_.push_back(std::make_unique<StepBlock>());
    // Filled in place: a Step built aside and copied in costs a stalled wide load.
    Step& s = stepAt(pos);
    // Making tweens in a row writes Steps in a row: ask for the lines ahead before the stores.
    if (((pos - blocksStart_) & (kBlockSize - 1)) + 4 < kBlockSize) __builtin_prefetch(&s + 4, 1);
    s.base = 0;
    s.inverseDuration = 0;
    s.from = 0;
    s.write = nullptr;
    s.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    s.to = 0;
    s.slot = slot;
    s.kind = kind;
    s.ease = kDefaultEase;
    s.flags = kAlive;
    std::memcpy(s.dest.bytes, &field, sizeof field);
    if (kind == Kind::Float || kind == Kind::FloatField) {
      s.flags |= kScalar;
      s.to = end.f[0];
    } else {
      extraFor(slot).to = end;
    }
    if (pendingRuns_.empty() || pendingRuns_.back().frame != frame_) pendingRuns_.push_back({frame_, 0});
    ++pendingRuns_.back().count;
    ++pending_;
    ++live_;
    return Access::make(slot, info.generation);
  }

  // The Step of a live tween, or null. Steps move down the list in the pass, so the pointer
  // is good only until the next pass.
  Step* find(const Tween& t) {
    ++changes_;  // the caller may change the tween: a run of the pass re-reads what follows
    uint32_t slot = Access::index(t);
    if (Access::generation(t) == 0 || slot >= slotCount_) return nullptr;
    return infoOf(slot).generation == Access::generation(t) ? stepOf(slot) : nullptr;
  }

  // Tweens made before frame `frame` began join this pass; those made during it wait for the
  // next one, so they count only time that passes after they were made.
  void update(float scaled, float real, uint64_t frame) {
    if (updating_) {
      log::warning("tween::update called from inside a tween callback; ignored");
      return;
    }
    updating_ = true;
    // The list ends with the tweens not joined yet, oldest first, in runs by the frame they
    // were made in; the runs of earlier frames join now.
    size_t passEnd = size_ - pending_, runs = 0;
    while (runs < pendingRuns_.size() && pendingRuns_[runs].frame < frame) {
      passEnd += pendingRuns_[runs].count;
      pending_ -= pendingRuns_[runs].count;
      ++runs;
    }
    pendingRuns_.erase(pendingRuns_.begin(), pendingRuns_.begin() + std::ptrdiff_t(runs));
    joinClocks_[0] = scaledClock_;
    joinClocks_[1] = realClock_;
    scaledClock_ += scaled;
    realClock_ += real;
    const double clocks[2] = {scaledClock_, realClock_};
    // Tweens made by callbacks and setters go to the end of the list, beyond passEnd, and
    // blocks never move, so the Steps of this pass keep their place while user code runs.
    // Survivors move down over the tweens that ended, to index dropped + kept; the ones that
    // end before the first survivor are dropped from the front, which moves nothing.
    size_t dropped = 0, kept = 0;
    for (size_t first = 0; first < passEnd;) {
      const uint32_t pos = positionOf(first);
      Step* steps = &stepAt(pos);
      const size_t n = std::min<size_t>(kBlockSize - ((pos - blocksStart_) & (kBlockSize - 1)), passEnd - first);
      for (size_t j = 0; j < n; ++j) {
        Step& s = steps[j];
        // Most tweens in most frames are running, unbound, callback-free floats away from
        // their end: those take this short path.
        if (__builtin_expect((s.flags & kSlowPathFlags) == kShortPath, 1)) {
          // Where nothing has to move down, the tweens from here on that share this one's
          // setter go as one run.
          if (dropped + kept == first + j) {
            if (const size_t done = writeRun(steps + j, n - j, clocks)) {
              kept += done;
              j += done - 1;
              continue;
            }
          }
          if (j + 2 * kPrefetchAhead < n) {
            __builtin_prefetch(&steps[j + 2 * kPrefetchAhead]);
            __builtin_prefetch(fieldOf(steps[j + kPrefetchAhead]));
          }
          double played = clocks[(s.flags & kRealTime) ? 1 : 0] - s.base;
          if (__builtin_expect(played < s.duration - kTimeEpsilon, 1)) {
            float p = float(std::max(played, 0.0)) * s.inverseDuration;
            float e = easeAt(s, p);
            writeFloat(s, s.from * (1 - e) + s.to * e);
            keep(s, first + j, dropped, kept);
            continue;
          }
          if (!(s.flags & kExtra)) {
            // A plain tween's last step: the end value exactly, and no callback to run.
            writeFloat(s, s.to);
            if (s.flags & kAlive) end(s);  // unless the setter ended it
            drop(s.slot, dropped, kept);
            continue;
          }
        } else if ((s.flags & kPlainMask) == kPlainJoining) {
          if (joinPlain(s))
            keep(s, first + j, dropped, kept);
          else
            drop(s.slot, dropped, kept);
          continue;
        }
        if (step(s))
          keep(s, first + j, dropped, kept);
        else
          drop(s.slot, dropped, kept);
      }
      first += n;
    }
    // The tweens that did not join (made in this frame, before or during the pass) move down
    // behind the ones kept.
    for (size_t k = passEnd; k < size_; ++k) keep(stepAt(positionOf(k)), k, dropped, kept);
    head_ += uint32_t(dropped);
    size_ = kept;
    if (size_ == 0) head_ = blocksStart_;  // an empty list starts again at its first block
    // Blocks left behind the front go to the back, for the tweens made next.
    while (head_ - blocksStart_ >= kBlockSize) {
      std::rotate(stepBlocks_.begin(), stepBlocks_.begin() + 1, stepBlocks_.end());
      blocksStart_ += kBlockSize;
    }
    updating_ = false;
  }

  // The Step last made.
  Step& newest() { return stepAt(positionOf(size_ - 1)); }

  // Ends a tween without callbacks; its slot is recycled by the next pass.
  bool end(uint32_t slot) {
    Step* s = stepOf(slot);
    if (!s || !(s->flags & kAlive)) return false;
    end(*s);
    return true;
  }
  void end(Step& s) {
    ++changes_;
    s.flags &= uint16_t(~kAlive);
    SlotInfo& info = infoOf(s.slot);
    if (++info.generation == 0) info.generation = 1;
    --live_;
  }

  void complete(uint32_t slot) {
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    if (!targetsAlive(slot, stepOf(slot)->flags)) {
      end(slot);
      return;
    }
    if (!(stepOf(slot)->flags & kStarted)) {
      HeadReader head;
      bool inHand = takeHeadReader(*stepOf(slot), head);
      begin(slot, inHand ? &head : nullptr);
      if (generation != before) return;
      if (!targetsAlive(slot, stepOf(slot)->flags)) {
        end(slot);
        return;
      }
    }
    uint16_t flags = stepOf(slot)->flags;
    const Extra* e = extraIf(slot);
    int32_t plays = playsOf(flags, e);
    bool reverse = pingPong(flags, e) && plays != kEndless && (plays - 1) % 2 == 1;
    write(slot, 1.0f, reverse);
    if (generation == before) finish(slot);
  }

  int killTarget(const Object* target) {
    if (!target) return 0;
    auto* asObject = dynamic_cast<const GameObject*>(target);
    int count = 0;
    // Nothing here runs user code, so the list does not change while it is scanned. During a
    // pass a slot may be listed twice (a Step already moved down the list); end() makes the
    // second visit a no-op.
    for (size_t k = 0; k < size_; ++k) {
      uint32_t slot = stepAt(positionOf(k)).slot;
      Step* s = stepOf(slot);
      if (!s || !(s->flags & kAlive) || !(s->flags & kHasTarget)) continue;
      Object* bound = engine::detail::resolve(extraIf(slot)->target);
      if (!bound) continue;
      bool match = bound == target;
      if (!match && asObject) {
        if (auto* t = dynamic_cast<Transform*>(bound))
          match = t->gameObject() == asObject;
        else if (auto* c = dynamic_cast<Component*>(bound))
          match = c->gameObject() == asObject;
      }
      if (match && end(slot)) ++count;
    }
    return count;
  }

  int killAll() {
    int count = live_;
    for (size_t k = 0; k < size_; ++k) end(stepAt(positionOf(k)).slot);
    return count;
  }

  int liveCount() const { return live_; }

  double clockOf(uint16_t flags) const { return (flags & kRealTime) ? realClock_ : scaledClock_; }

  // Pausing turns the start clock into the play time; playing turns it back.
  void setPaused(Step& s, bool paused) {
    if (bool(s.flags & kPaused) == paused) return;
    if (s.flags & kJoined) s.base = clockOf(s.flags) - s.base;
    s.flags = paused ? uint16_t(s.flags | kPaused) : uint16_t(s.flags & ~kPaused);
  }

  void setRealTime(Step& s, bool on) {
    if (bool(s.flags & kRealTime) == on) return;
    bool moving = (s.flags & kJoined) && !(s.flags & kPaused);
    if (moving) s.base = clockOf(s.flags) - s.base;  // play time
    s.flags = on ? uint16_t(s.flags | kRealTime) : uint16_t(s.flags & ~kRealTime);
    if (moving) s.base = clockOf(s.flags) - s.base;
  }

  void setDelay(Step& s, float seconds) {
    Extra* e = extraIf(s.slot);
    if (!e && seconds == 0) return;  // no delay, as before
    if (!e) e = &extraFor(s.slot);
    float change = seconds - e->delay;
    e->delay = seconds;
    if (!(s.flags & kJoined)) return;  // the join adds it
    if (s.flags & kPaused)
      s.base -= change;
    else
      s.base += change;
  }

  size_t bytes() const {
    return stepBlocks_.size() * sizeof(StepBlock) + slotBlocks_.size() * sizeof(SlotBlock) +
           extraBlocks_.size() * sizeof(ExtraBlock) +
           (stepBlocks_.capacity() + slotBlocks_.capacity() + extraBlocks_.capacity()) * sizeof(void*) +
           pendingRuns_.capacity() * sizeof(PendingRun);
  }

  // The common eases inline, with the same arithmetic as ease() so both paths agree; `p` is
  // in [0, 1]. The rest, the shaped ones among them, go through the general function.
  float easeAt(const Step& s, float p) {
    if (__builtin_expect(s.ease == Ease::OutQuad, 1)) return p * (2 - p);  // the default
    switch (s.ease) {
      case Ease::Linear:
        return p;
      case Ease::InQuad:
        return p * p;
      default: {
        const Extra* e = extraIf(s.slot);
        return ease(s.ease, p, e ? e->shape : std::numeric_limits<float>::quiet_NaN());
      }
    }
  }

  // A run: the Steps from `steps` on (at most `avail`, all in one block) that take the short
  // path, keep running this pass and share the setter (or are all float fields), the clock and
  // the ease. Their values are worked out first, then one call writes them, the setter inlined
  // into its loop, instead of one indirect call per tween. The call stops early when a setter
  // changes the pool (changes_), and the pass goes on from the first tween not written. Returns
  // how many Steps it wrote: 0 when the first one does not qualify.
  // No prefetch here: a run reads its Steps in order, which the hardware's own prefetch follows,
  // and the explicit one cost more than it saved (about 10 % at 1,000 to 100,000 tweens).
  size_t writeRun(Step* steps, size_t avail, const double clocks[2]) {
    constexpr size_t kRunMax = 128;
    float values[kRunMax];
    const Step& head = steps[0];
    const uint32_t key = runKey(head);
    const detail::AnyFn write = head.write;
    const double clock = clocks[(head.flags & kRealTime) ? 1 : 0];
    const size_t limit = std::min(avail, kRunMax);
    size_t m = 0;
    auto scan = [&](auto curve) {
#pragma GCC unroll 4
      for (; m < limit; ++m) {
        const Step& s = steps[m];
        if (runKey(s) != key || s.write != write) break;
        const double played = clock - s.base;
        if (played >= s.duration - kTimeEpsilon) break;  // its last step: the pass ends it
        const float p = float(std::max(played, 0.0)) * s.inverseDuration;
        const float e = curve(s, p);
        values[m] = s.from * (1 - e) + s.to * e;
      }
    };
    if (head.ease == Ease::OutQuad)
      scan([](const Step&, float p) { return p * (2 - p); });  // as easeAt
    else
      scan([this](const Step& s, float p) { return easeAt(s, p); });
    if (m == 0) return 0;
    if (head.kind == Kind::FloatField) {
      for (size_t i = 0; i < m; ++i) *fieldOf(steps[i]) = values[i];
      return m;
    }
    return reinterpret_cast<detail::WriteFloatBeside>(write)(&steps[0].dest, sizeof(Step), values, m, &changes_);
  }
  // What a run shares: the short-path flags with the clock, the kind and the ease, read as one
  // word (flags, kind and ease sit side by side) so that one compare checks them all.
  static uint32_t runKey(const Step& s) {
    static_assert(std::endian::native == std::endian::little && offsetof(Step, kind) == offsetof(Step, flags) + 2 &&
                  offsetof(Step, ease) == offsetof(Step, flags) + 3);
    uint32_t word;
    std::memcpy(&word, &s.flags, sizeof word);
    return word & (kSlowPathFlags | kRealTime | 0xffff0000u);
  }

  static int32_t playsOf(uint16_t flags, const Extra* e) { return (flags & kRepeats) ? e->plays : 1; }
  static bool pingPong(uint16_t flags, const Extra* e) { return (flags & kRepeats) && e->repeat == Repeat::PingPong; }

  SlotInfo& infoOf(uint32_t slot) { return slotBlocks_[slot >> kBlockBits]->info[slot & (kBlockSize - 1)]; }
  // Positions count (modulo 2^32) along the list from the first Step of the first block, so
  // dropping Steps from the front changes no position; index k of the list is at head_ + k.
  uint32_t positionOf(size_t k) const { return head_ + uint32_t(k); }
  Step& stepAt(uint32_t pos) {
    uint32_t i = pos - blocksStart_;
    return stepBlocks_[i >> kBlockBits]->step[i & (kBlockSize - 1)];
  }
  Step* stepOf(uint32_t slot) {
    const SlotInfo& info = infoOf(slot);
    return info.extra == kFree ? nullptr : &stepAt(info.at);
  }
  Extra* extraIf(uint32_t slot) {
    uint32_t x = infoOf(slot).extra;
    return x && x != kFree ? &extraAt(x - 1) : nullptr;
  }
  // The slot's Extra record, made (from the free records, or a new block) if it has none.
  Extra& extraFor(uint32_t slot) {
    SlotInfo& info = infoOf(slot);
    if (info.extra) return extraAt(info.extra - 1);
    uint32_t x;
    if (extraFree_) {
      x = extraFree_ - 1;
      extraFree_ = extraAt(x).nextFree;
    } else {
      if ((extraCount_ & (kExtraBlockSize - 1)) == 0) extraBlocks_.push_back(std::make_unique<ExtraBlock>());
      x = extraCount_++;
    }
    info.extra = x + 1;
    stepOf(slot)->flags |= kExtra;
    return extraAt(x);
  }

  // Sets or clears a flag whose value lives in Extra, making the record only when it is set.
  template <class F>
  void setRare(Step& s, bool needed, F&& apply) {
    if (needed || extraIf(s.slot)) apply(extraFor(s.slot));
  }

 private:
  struct PendingRun {
    uint64_t frame;
    size_t count;
  };

  Extra& extraAt(uint32_t x) { return extraBlocks_[x >> kExtraBlockBits]->extra[x & (kExtraBlockSize - 1)]; }

  // Free slots form a queue through SlotInfo::at, so slots are handed out again in the order
  // they were freed, and tweens made together sit together.
  uint32_t takeSlot() {
    if (freeHead_ != kNoSlot) {
      uint32_t slot = freeHead_;
      freeHead_ = infoOf(slot).at;
      if (freeHead_ == kNoSlot) freeTail_ = kNoSlot;
      return slot;
    }
    if ((slotCount_ & (kBlockSize - 1)) == 0) slotBlocks_.push_back(std::make_unique<SlotBlock>());
    return slotCount_++;
  }

  // Keeps the Step at index k of the list, moving it down over the ones that ended.
  void keep(Step& s, size_t k, size_t dropped, size_t& kept) {
    size_t to = dropped + kept++;
    if (to != k) {
      // The slot is read from the source: a load from the copy just stored would stall.
      uint32_t pos = positionOf(to);
      infoOf(s.slot).at = pos;
      stepAt(pos) = s;
    }
  }
  // Lets the Step at index k go; `release` frees its slot.
  void drop(uint32_t slot, size_t& dropped, size_t kept) {
    release(slot);
    if (kept == 0) ++dropped;
  }

  // Takes the getter out of the head of a Step that has not joined, leaving the head zeroed.
  static bool takeHeadReader(Step& s, HeadReader& out) {
    if (!(s.flags & kReadInHead)) return false;
    std::memcpy(&out, &s, sizeof out);
    s.flags &= uint16_t(~kReadInHead);
    s.base = 0;
    s.inverseDuration = 0;
    s.from = 0;
    return true;
  }

  // A target or owner counts as gone from the moment its destroy is asked for.
  static bool objectAlive(engine::detail::Handle handle, bool isTransform) {
    Object* o = engine::detail::resolve(handle);
    if (!o || o->isDestroyRequested()) return false;
    return !isTransform || !static_cast<Transform*>(o)->gameObject()->isDestroyRequested();
  }
  bool targetsAlive(uint32_t slot, uint16_t flags) {
    if (!(flags & (kHasTarget | kHasOwner))) return true;
    const Extra& e = *extraIf(slot);
    if ((flags & kHasTarget) && !objectAlive(e.target, e.targetIsTransform)) return false;
    if ((flags & kHasOwner) && !objectAlive(e.owner, false)) return false;
    return true;
  }

  Transform* transformOf(uint32_t slot) {
    return static_cast<Transform*>(engine::detail::resolve(extraIf(slot)->target));
  }

  // step() for a plain tween in its first pass, with the same arithmetic: it joins, reads its
  // start value and takes its first step. Returns whether it stays in the list.
  [[gnu::noinline]] bool joinPlain(Step& s) {
    const uint32_t slot = s.slot;
    const double base = joinClocks_[(s.flags & kRealTime) ? 1 : 0];
    double played = clockOf(s.flags) - base;
    if (played < -kTimeEpsilon) return step(s);  // time ran backwards: the general path waits
    HeadReader head;
    bool inHand = takeHeadReader(s, head);
    s.base = base;
    s.inverseDuration = s.duration > 0 ? 1 / s.duration : 0;
    s.flags |= kJoined | kStarted;
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    Value start{};
    if (inHand)
      head(start);
    else
      start.f[0] = *fieldOf(s);
    if (generation != before) return false;  // the getter ended it
    s.from = start.f[0];
    if (s.flags & kOffset) s.to += start.f[0];
    if (s.flags & kExtra) {
      // The getter gave it a setting: finish the start and the step as step() does.
      if (Extra* e = extraIf(slot); e->started) {
        e->started();
        if (generation != before) return false;
      }
      if ((s.flags & (kHasTarget | kHasOwner)) && !targetsAlive(slot, s.flags)) {
        end(slot);
        return false;
      }
      return advance(s, played);
    }
    played = std::max(0.0, played);
    if (s.duration <= 0 || played >= double(s.duration) - kTimeEpsilon) {
      writeFloat(s, s.to);
      end(slot);
      return false;
    }
    float p = std::min(1.0f, float(played) * s.inverseDuration);
    float e = p >= 1 ? 1.0f : easeAt(s, p);
    writeFloat(s, e == 1 ? s.to : s.from * (1 - e) + s.to * e);
    return generation == before;  // or the setter ended it
  }

  // The long path of the pass for the Step `s` (which keeps its place while callbacks run).
  // Returns whether the tween stays in the list. Kept out of line so the short path of the
  // pass stays small.
  [[gnu::noinline]] bool step(Step& s) {
    const uint32_t slot = s.slot;
    if (!(s.flags & kAlive)) return false;
    HeadReader head;
    bool inHand = false;
    if (!(s.flags & kJoined)) {
      inHand = takeHeadReader(s, head);
      const Extra* e = extraIf(slot);
      double delay = e ? double(e->delay) : 0.0;
      s.base = (s.flags & kPaused) ? -delay : joinClocks_[(s.flags & kRealTime) ? 1 : 0] + delay;
      s.inverseDuration = s.duration > 0 ? 1 / s.duration : 0;
      s.flags |= kJoined;
    }
    // A getter taken from the head that is not used in this pass waits in Extra.
    auto keepReader = [&] {
      if (inHand) extraFor(slot).reader = head;
      return true;
    };
    if (s.flags & kPaused) return keepReader();
    if ((s.flags & (kHasTarget | kHasOwner)) && !targetsAlive(slot, s.flags)) {
      end(slot);
      return false;
    }
    double played = clockOf(s.flags) - s.base;
    if (played < -kTimeEpsilon) return keepReader();  // still in its delay
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    if (!(s.flags & kStarted)) {
      begin(slot, inHand ? &head : nullptr);
      if (generation != before) return false;
      if ((s.flags & (kHasTarget | kHasOwner)) && !targetsAlive(slot, s.flags)) {
        end(slot);
        return false;
      }
    }

    return advance(s, played);
  }

  // The rest of step() once the tween has started: writes the value `played` seconds into
  // its plays and runs onStepped, or finishes it.
  bool advance(Step& s, double played) {
    const uint32_t slot = s.slot;
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    played = std::max(0.0, played);
    const Extra* e = extraIf(slot);
    const int32_t plays = playsOf(s.flags, e);
    bool last = false;
    int64_t leg = 0;
    float p = 1;
    if (s.duration <= 0) {
      // A zero-length tween ends at its first step even when asked to repeat for ever, which
      // would otherwise never finish and never move.
      last = true;
      leg = plays > 0 ? plays - 1 : 0;
    } else if (plays != kEndless && played >= double(plays) * s.duration - kTimeEpsilon) {
      last = true;
      leg = plays - 1;
    } else if (plays == 1) {
      p = std::min(1.0f, float(played) * s.inverseDuration);
    } else {
      // A play's end belongs to that play, so each play writes its end value at least once
      // when the steps land on it.
      leg = std::max<int64_t>(0, int64_t(std::ceil((played - kTimeEpsilon) * s.inverseDuration)) - 1);
      p = float((played - double(leg) * s.duration) * s.inverseDuration);
      p = p < 0 ? 0 : (p > 1 ? 1 : p);
    }
    bool reverse = pingPong(s.flags, e) && (leg & 1);
    write(slot, p >= 1 ? 1.0f : easeAt(s, p), reverse);
    if (generation != before) return false;  // the setter ended it

    if (s.flags & kOnStepped) {
      extraIf(slot)->stepped();
      if (generation != before) return false;
    }
    if (last) {
      finish(slot);
      return false;
    }
    return true;
  }

  void finish(uint32_t slot) {
    Extra* e = extraIf(slot);
    bool notify = e && e->finished;
    end(slot);
    if (notify) e->finished();
  }

  // Reads the start value, fixes an offset end and runs onStarted. `head` is the getter when
  // it was taken from the Step's head; otherwise a value tween's getter is in Extra.
  void begin(uint32_t slot, HeadReader* head) {
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    Step* s = stepOf(slot);
    s->flags |= kStarted;
    Kind kind = s->kind;
    Value start{};
    switch (kind) {
      case Kind::Float:
      case Kind::Int:
      case Kind::Vec2:
      case Kind::Vec3:
      case Kind::Color:
        if (head)
          (*head)(start);
        else
          extraIf(slot)->reader(start);
        break;
      case Kind::FloatField:
        start.f[0] = *fieldOf(*s);
        break;
      case Kind::Position:
        setVec3(start, transformOf(slot)->position());
        break;
      case Kind::LocalPosition:
        setVec3(start, transformOf(slot)->localPosition());
        break;
      case Kind::LocalX:
        start.f[0] = transformOf(slot)->localPosition().x;
        break;
      case Kind::LocalY:
        start.f[0] = transformOf(slot)->localPosition().y;
        break;
      case Kind::LocalZ:
        start.f[0] = transformOf(slot)->localPosition().z;
        break;
      case Kind::Rotation:
        setQuat(start, transformOf(slot)->rotation());
        break;
      case Kind::LocalEuler:
        setVec3(start, transformOf(slot)->localEulerAngles());
        break;
      case Kind::LocalScale:
        setVec3(start, transformOf(slot)->localScale());
        break;
    }
    if (generation != before) return;  // the getter ended it
    s = stepOf(slot);
    if (s->flags & kScalar) {
      s->from = start.f[0];
      if (s->flags & kOffset) s->to += start.f[0];
    } else {
      Extra& c = *extraIf(slot);
      c.from = start;
      if (s->flags & kOffset) {
        if (kind == Kind::Int)
          c.to.i = int32_t(std::clamp<int64_t>(int64_t(start.i) + c.to.i, INT32_MIN, INT32_MAX));
        else if (kind == Kind::Rotation)
          setQuat(c.to, glm::normalize(quatOf(c.to) * quatOf(start)));
        else
          for (int i = 0; i < componentCount(kind); ++i) c.to.f[i] += start.f[i];
        if (kind == Kind::LocalEuler) s->flags |= kFullTurn;
      }
    }
    if (Extra* e = extraIf(slot); e && e->started) e->started();
  }

  // Writes the value at eased fraction `e` of the way (from end back to start when `reverse`).
  // The ends are written exactly as given.
  void write(uint32_t slot, float e, bool reverse) {
    Step& s = *stepOf(slot);
    if (s.flags & kScalar) {
      float a = reverse ? s.to : s.from, b = reverse ? s.from : s.to;
      writeFloat(s, e == 1 ? b : a * (1 - e) + b * e);
      return;
    }
    const Extra& c = *extraIf(slot);
    const Value& a = reverse ? c.to : c.from;
    const Value& b = reverse ? c.from : c.to;
    Value v;
    if (e == 1) {
      v = b;
    } else if (s.kind == Kind::Int) {
      v.i = lerpInt(a.i, b.i, e);
    } else if (s.kind == Kind::Rotation) {
      setQuat(v, e == 0 ? quatOf(a) : slerp(quatOf(a), quatOf(b), e));
    } else if (s.kind == Kind::LocalEuler && !(s.flags & kFullTurn)) {
      for (int i = 0; i < 3; ++i) v.f[i] = a.f[i] + shortestDelta(a.f[i], b.f[i]) * e;
    } else {
      // This form lands on both ends exactly, which a + (b - a) * e does not.
      for (int i = 0; i < componentCount(s.kind); ++i) v.f[i] = a.f[i] * (1 - e) + b.f[i] * e;
    }

    if (s.kind <= Kind::Color) {
      reinterpret_cast<detail::WriteValueBeside>(s.write)(&s.dest, v);
      return;
    }
    Transform* t = transformOf(slot);
    switch (s.kind) {
      case Kind::Position:
        t->setPosition(vec3Of(v));
        break;
      case Kind::LocalPosition:
        t->setLocalPosition(vec3Of(v));
        break;
      case Kind::LocalX:
      case Kind::LocalY:
      case Kind::LocalZ: {
        Vec3 p = t->localPosition();
        p[int(s.kind) - int(Kind::LocalX)] = v.f[0];
        t->setLocalPosition(p);
        break;
      }
      case Kind::Rotation:
        t->setRotation(quatOf(v));
        break;
      case Kind::LocalEuler:
        t->setLocalEulerAngles(vec3Of(v));
        break;
      case Kind::LocalScale:
        t->setLocalScale(vec3Of(v));
        break;
      default:
        break;
    }
  }

  [[gnu::noinline]] void release(uint32_t slot) {
    SlotInfo& info = infoOf(slot);
    if (info.extra) {
      uint32_t x = info.extra - 1;
      Extra& e = extraAt(x);
      e = Extra{};
      e.nextFree = extraFree_;
      extraFree_ = x + 1;
    }
    info.extra = kFree;
    info.at = kNoSlot;
    if (freeTail_ == kNoSlot)
      freeHead_ = slot;
    else
      infoOf(freeTail_).at = slot;
    freeTail_ = slot;
  }

  std::vector<std::unique_ptr<StepBlock>> stepBlocks_;  // the list: every tween, in creation order
  size_t size_ = 0;                                     // Steps in the list
  uint32_t head_ = 0;                                   // position of the first
  uint32_t blocksStart_ = 0;                            // position of the first Step of stepBlocks_[0]
  std::vector<std::unique_ptr<SlotBlock>> slotBlocks_;
  uint32_t slotCount_ = 0;
  uint32_t freeHead_ = kNoSlot, freeTail_ = kNoSlot;
  std::vector<std::unique_ptr<ExtraBlock>> extraBlocks_;
  uint32_t extraCount_ = 0;
  uint32_t extraFree_ = 0;               // 1 + index of the first free record; 0: none
  std::vector<PendingRun> pendingRuns_;  // the list's tail not joined yet, by frame made in
  size_t pending_ = 0;                   // Steps in those runs
  int live_ = 0;
  bool updating_ = false;
  uint32_t changes_ = 0;    // moves on every handle call and every end (see writeRun)
  double scaledClock_ = 0;  // seconds of each kind of time the pool has advanced
  double realClock_ = 0;
  double joinClocks_[2] = {0, 0};  // the clocks before this pass advanced them
  uint64_t frame_;                 // Time::frameCount(), kept at each frame's start
};

TweenSystem* TweenSystem::active = nullptr;

TweenSystem& pool() {
  if (!TweenSystem::active) Runtime::current().service<TweenSystem>();
  return *TweenSystem::active;
}

Tween makeTransform(Kind kind, Transform* target, const Value& end, float seconds) {
  if (!target) return {};
  TweenSystem& s = pool();
  Tween t = s.make(kind, seconds, end);
  Extra& e = s.extraFor(Access::index(t));
  e.target = target->handle();
  e.targetIsTransform = true;
  s.find(t)->flags |= kHasTarget;
  return t;
}

Value vec3Value(Vec3 x) {
  Value v{};
  setVec3(v, x);
  return v;
}
Value floatValue(float x) {
  Value v{};
  v.f[0] = x;
  return v;
}

}  // namespace

namespace detail {
Tween makeValue(Kind kind, ValueAccess&& access, const Value& end, float seconds) {
  TweenSystem& s = pool();
  Tween t = s.make(kind, seconds, end);
  uint32_t slot = Access::index(t);
  Step& step = s.newest();
  if (access.read) {
    HeadReader head{access.read, access.readCapture};
    std::memcpy(static_cast<void*>(&step), &head, sizeof head);
    step.flags |= kReadInHead;
  } else {
    s.extraFor(slot).reader = std::move(access.reader);
  }
  if (access.write) {
    step.write = access.write;
    step.dest = access.writeCapture;
  } else {
    Extra& e = s.extraFor(slot);
    e.writer = std::move(access.writer);
    Writer* w = &e.writer;
    std::memcpy(step.dest.bytes, &w, sizeof w);
    step.write =
        kind == Kind::Float ? reinterpret_cast<AnyFn>(&writeFloatsBoxed) : reinterpret_cast<AnyFn>(&writeValueBoxed);
  }
  return t;
}

Tween makeValueBeside(Kind kind, ReadBeside read, Capture readCapture, AnyFn write, Capture writeCapture,
                      const Value& end, float seconds) {
  TweenSystem& s = pool();
  Tween t = s.make(kind, seconds, end);
  Step& step = s.newest();
  HeadReader head{read, readCapture};
  std::memcpy(static_cast<void*>(&step), &head, sizeof head);
  step.flags |= kReadInHead;
  step.write = write;
  step.dest = writeCapture;
  return t;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Tween

namespace {
Step* live(const Tween& t) { return TweenSystem::active ? TweenSystem::active->find(t) : nullptr; }
TweenSystem& sys() { return *TweenSystem::active; }
void setFlag(Step* s, uint16_t flag, bool on) {
  if (s) s->flags = on ? uint16_t(s->flags | flag) : uint16_t(s->flags & ~flag);
}
}  // namespace

Tween& Tween::withEase(Ease e, float shape) {
  if (Step* s = live(*this)) {
    s->ease = int(e) < kEaseCount ? e : kDefaultEase;
    sys().setRare(*s, !std::isnan(shape), [&](Extra& x) { x.shape = shape; });
  }
  return *this;
}

Tween& Tween::afterDelay(float seconds) {
  if (Step* s = live(*this)) sys().setDelay(*s, std::isfinite(seconds) && seconds > 0 ? seconds : 0);
  return *this;
}

Tween& Tween::repeat(int plays, Repeat mode) {
  if (Step* s = live(*this)) {
    plays = plays < 0 ? kEndless : (plays == 0 ? 1 : plays);
    sys().setRare(*s, plays != 1, [&](Extra& x) {
      x.plays = plays;
      x.repeat = mode;
    });
    setFlag(s, kRepeats, plays != 1);  // one play needs neither field
  }
  return *this;
}

Tween& Tween::inRealTime(bool on) {
  if (Step* s = live(*this)) sys().setRealTime(*s, on);
  return *this;
}

Tween& Tween::byOffset(bool on) {
  Step* s = live(*this);
  if (s && !(s->flags & kStarted)) setFlag(s, kOffset, on);
  return *this;
}

Tween& Tween::ownedBy(const Component* owner) {
  if (Step* s = live(*this)) {
    sys().setRare(*s, owner != nullptr,
                  [&](Extra& x) { x.owner = owner ? owner->handle() : engine::detail::Handle{}; });
    setFlag(s, kHasOwner, owner != nullptr);
  }
  return *this;
}

Tween& Tween::boundTo(const Object* target) {
  Step* s = live(*this);
  if (s && isValueKind(s->kind)) {
    sys().setRare(*s, target != nullptr, [&](Extra& x) {
      x.target = target ? target->handle() : engine::detail::Handle{};
      x.targetIsTransform = dynamic_cast<const Transform*>(target) != nullptr;
    });
    setFlag(s, kHasTarget, target != nullptr);
  }
  return *this;
}

Tween& Tween::onStarted(Callback fn) {
  if (Step* s = live(*this)) sys().setRare(*s, bool(fn), [&](Extra& x) { x.started = std::move(fn); });
  return *this;
}

Tween& Tween::onStepped(Callback fn) {
  if (Step* s = live(*this)) {
    setFlag(s, kOnStepped, bool(fn));
    sys().setRare(*s, bool(fn), [&](Extra& x) { x.stepped = std::move(fn); });
  }
  return *this;
}

Tween& Tween::onFinished(Callback fn) {
  if (Step* s = live(*this)) sys().setRare(*s, bool(fn), [&](Extra& x) { x.finished = std::move(fn); });
  return *this;
}

bool Tween::isActive() const { return live(*this) != nullptr; }

bool Tween::isPlaying() const {
  Step* s = live(*this);
  return s && !(s->flags & kPaused);
}

void Tween::pause() {
  if (Step* s = live(*this)) TweenSystem::active->setPaused(*s, true);
}
void Tween::play() {
  if (Step* s = live(*this)) TweenSystem::active->setPaused(*s, false);
}

void Tween::kill(bool complete) { tween::kill(*this, complete); }

// ---------------------------------------------------------------------------------------------
// Factories and management

Tween position(Transform* t, Vec3 end, float s) { return makeTransform(Kind::Position, t, vec3Value(end), s); }
Tween localPosition(Transform* t, Vec3 end, float s) {
  return makeTransform(Kind::LocalPosition, t, vec3Value(end), s);
}
Tween localX(Transform* t, float end, float s) { return makeTransform(Kind::LocalX, t, floatValue(end), s); }
Tween localY(Transform* t, float end, float s) { return makeTransform(Kind::LocalY, t, floatValue(end), s); }
Tween localZ(Transform* t, float end, float s) { return makeTransform(Kind::LocalZ, t, floatValue(end), s); }
Tween rotation(Transform* t, Quat end, float s) {
  Value v{};
  setQuat(v, glm::normalize(end));
  return makeTransform(Kind::Rotation, t, v, s);
}
Tween localEuler(Transform* t, Vec3 endDegrees, float s, Turn turn) {
  Tween tw = makeTransform(Kind::LocalEuler, t, vec3Value(endDegrees), s);
  if (turn == Turn::Full) setFlag(live(tw), kFullTurn, true);
  return tw;
}
Tween localScale(Transform* t, Vec3 end, float s) { return makeTransform(Kind::LocalScale, t, vec3Value(end), s); }
Tween localScale(Transform* t, float end, float s) { return localScale(t, Vec3(end), s); }

Tween field(const Object* holder, float* f, float end, float seconds) {
  if (!f) return {};
  TweenSystem& s = pool();
  Tween t = s.make(Kind::FloatField, seconds, floatValue(end), f);
  if (holder) t.boundTo(holder);
  return t;
}

bool kill(Tween t, bool complete) {
  if (!live(t)) return false;
  if (complete)
    TweenSystem::active->complete(Access::index(t));
  else
    TweenSystem::active->end(Access::index(t));
  return true;
}

int killTarget(const Object* target) { return TweenSystem::active ? TweenSystem::active->killTarget(target) : 0; }
int killAll() { return TweenSystem::active ? TweenSystem::active->killAll() : 0; }
int activeCount() { return TweenSystem::active ? TweenSystem::active->liveCount() : 0; }
size_t poolBytes() { return TweenSystem::active ? TweenSystem::active->bytes() : 0; }
void update(float scaledSeconds, float realSeconds) {
  pool().update(scaledSeconds, realSeconds, std::numeric_limits<uint64_t>::max());
}

}  // namespace engine::tween
