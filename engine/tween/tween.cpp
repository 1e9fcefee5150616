#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  kTargetIsTransform = 1 << 7,
  kHasOwner = 1 << 8,
  kOnStarted = 1 << 9,
  kOnStepped = 1 << 10,
  kOnFinished = 1 << 11,
  kJoined = 1 << 12,   // in the pass: its base is a clock time (or, paused, a play time)
  kRepeats = 1 << 13,  // plays more than once
  kScalar = 1 << 14,   // a single float: the ends live in the Step
  kDelayed = 1 << 15,  // given a delay: Cold::delay holds it
};

// What the frame pass reads for every tween, kept small and dense in creation order so the
// pass streams through memory. Everything else lives in the tween's Cold record.
struct Step {
  // Joined and playing: the clock (scaled or real) at which its first play begins, so its play
  // time is clock - base with nothing stored per step. Joined and paused: that play time
  // (negative while in the delay). Not yet joined: its delay.
  double base = 0;
  // A float field: the float. A float through a setter: its Writer in the chunk's array.
  void* dest = nullptr;
  float duration = 0;
  float inverseDuration = 0;  // 1 / duration, 0 for a zero-length tween
  float from = 0, to = 0;     // scalar tweens only; the others keep their ends in Cold
  uint32_t slot = 0;
  uint16_t flags = 0;
  Kind kind = Kind::Float;
  Ease ease = kDefaultEase;
};
static_assert(sizeof(Step) == 40, "the pass is memory bound: keep Step small");

enum class Where : uint8_t { Free, Pending, Running };

// Where a slot's Step is and which tween holds it: what a handle check and a move read.
struct SlotInfo {
  uint32_t generation = 1;
  uint32_t at : 30 = 0;  // position of the Step in the running list or the pending list
  Where where : 2 = Where::Free;
};

// What only starts, ends, callbacks and kills touch. Making a tween writes none of it but the
// callables it is given: each field is set when it is first used, and flags say which hold
// something (plays and repeat: kRepeats; delay: kDelayed; target and owner: kHasTarget and
// kHasOwner; shape: whenever the ease is set). Cold records live in fixed chunks that never
// move, so a callback or setter that makes new tweens (and grows the pool) cannot pull its
// own storage out from under the call.
struct Cold {
  int32_t plays = 1;  // kEndless: for ever
  Repeat repeat = Repeat::Restart;
  float delay = 0;
  float shape = std::numeric_limits<float>::quiet_NaN();
  detail::Reader reader;  // value kinds only
  Value from{}, to{};     // all but scalar tweens
  engine::detail::Handle target, owner;
  Callback started, stepped, finished;
};

// Frame times arrive as floats: 0.1f added up ten times is not quite 1, and 0.3f is a little
// more than three 0.1f steps. Times this close to a delay or an end count as reaching it.
constexpr double kTimeEpsilon = 1e-6;

// When the pool is larger than the cache the pass waits on memory: it fetches the Steps well
// ahead, and the setter or field each Step points to half as far ahead.
constexpr size_t kPrefetchAhead = 32;

constexpr uint32_t kChunkBits = 10;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kAtMask = (1u << 30) - 1;  // 2^30 live tweens would take over 300 GB
struct Chunk {
  SlotInfo info[kChunkSize];
  Cold cold[kChunkSize];
};
// The setters of value tweens sit in blocks of their own, apart from the Cold records, since
// the pass calls one per tween and should stream through them rather than stride over Cold.
// Slots are handed out in the order they were freed, so tweens made together sit together.
struct WriterChunk {
  detail::Writer writer[kChunkSize];
};

int componentCount(Kind k) {
  switch (k) {
    case Kind::Float:
    case Kind::FloatField:
    case Kind::LocalX:
    case Kind::LocalY:
    case Kind::LocalZ: return 1;
    case Kind::Vec2: return 2;
    case Kind::Vec3:
    case Kind::Position:
    case Kind::LocalPosition:
    case Kind::LocalEuler:
    case Kind::LocalScale: return 3;
    case Kind::Color:
    case Kind::Rotation: return 4;
    case Kind::Int: return 0;
  }
  return 0;
}

bool isValueKind(Kind k) { return k <= Kind::Color || k == Kind::FloatField; }

Vec3 vec3Of(const Value& v) { return {v.f[0], v.f[1], v.f[2]}; }
void setVec3(Value& v, Vec3 x) { v.f[0] = x.x, v.f[1] = x.y, v.f[2] = x.z, v.f[3] = 0; }
Quat quatOf(const Value& v) { return Quat(v.f[3], v.f[0], v.f[1], v.f[2]); }
void setQuat(Value& v, Quat q) { v.f[0] = q.x, v.f[1] = q.y, v.f[2] = q.z, v.f[3] = q.w; }

// Angle difference folded into (-180, 180].
float shortestDelta(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The flags that send a tween off the short path of the pass; a tween takes the short path
// when exactly kAlive, kStarted and kScalar of these are set.
constexpr uint16_t kSlowPathFlags = kAlive | kStarted | kPaused | kHasTarget | kHasOwner | kOnStepped | kRepeats | kScalar;
constexpr uint16_t kShortPath = kAlive | kStarted | kScalar;

int32_t lerpInt(int32_t a, int32_t b, float e) {
  double x = double(a) * (1.0 - e) + double(b) * e;
  return int32_t(std::clamp(std::round(x), double(INT32_MIN), double(INT32_MAX)));
}

class TweenSystem final : public Service {
 public:
  static TweenSystem* active;

  TweenSystem() { active = this; }
  ~TweenSystem() override {
    if (active == this) active = nullptr;
  }

  void onAfterUpdate() override { update(Time::deltaTime(), Time::unscaledDeltaTime(), Time::frameCount()); }

  // Makes a tween; it waits in the pending list until the pass after the frame it was made in.
  // `field` is the float of a FloatField tween.
  Tween make(Kind kind, float seconds, const Value& end, float* field = nullptr) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if ((slotCount_ & (kChunkSize - 1)) == 0) {
        chunks_.push_back(std::make_unique<Chunk>());
        writerChunks_.push_back(std::make_unique<WriterChunk>());
      }
      slot = slotCount_++;
    }
    SlotInfo& info = infoOf(slot);
    info.at = uint32_t(pending_.size()) & kAtMask;
    info.where = Where::Pending;
    // Filled in place: a Step built aside and copied in costs a stalled wide load.
    Step& s = pending_.emplace_back();
    s.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    s.inverseDuration = s.duration > 0 ? 1 / s.duration : 0;
    s.slot = slot;
    s.kind = kind;
    s.flags = kAlive;
    if (kind == Kind::Float || kind == Kind::FloatField) {
      s.flags |= kScalar;
      s.to = end.f[0];
      s.dest = kind == Kind::Float ? static_cast<void*>(&writerOf(slot)) : field;
    } else {
      cold(slot).to = end;
    }
    pendingFrames_.push_back(Runtime::exists() ? Time::frameCount() : 0);
    ++live_;
    return Access::make(slot, info.generation);
  }

  // The Step of a live tween, or null. Pending Steps move when the pending list grows, so
  // the pointer is good only until the next tween is made (or any user code runs).
  Step* find(const Tween& t) {
    uint32_t slot = Access::index(t);
    if (Access::generation(t) == 0 || slot >= slotCount_) return nullptr;
    return infoOf(slot).generation == Access::generation(t) ? stepOf(slot) : nullptr;
  }
  Cold& coldOf(const Tween& t) { return cold(Access::index(t)); }

  // Tweens made before frame `frame` began join this pass; those made during it wait for the
  // next one, so they count only time that passes after they were made.
  void update(float scaled, float real, uint64_t frame) {
    if (updating_) {
      log::warning("tween::update called from inside a tween callback; ignored");
      return;
    }
    updating_ = true;
    size_t freedBefore = free_.size();
    join(frame);
    scaledClock_ += scaled;
    realClock_ += real;
    const double clocks[2] = {scaledClock_, realClock_};
    // New tweens go to the pending list, so the running list keeps its size and place while
    // callbacks and setters run.
    Step* steps = steps_.data();
    size_t n = steps_.size(), kept = 0;
    for (size_t k = 0; k < n; ++k) {
      Step& s = steps[k];
      // Most tweens in most frames are running, unbound, callback-free floats away from
      // their end: those take this short path.
      if (__builtin_expect((s.flags & kSlowPathFlags) == kShortPath, 1)) {
        if (k + 2 * kPrefetchAhead < n) {
          __builtin_prefetch(&steps[k + 2 * kPrefetchAhead]);
          __builtin_prefetch(steps[k + kPrefetchAhead].dest);
        }
        double played = clocks[(s.flags & kRealTime) ? 1 : 0] - s.base;
        if (__builtin_expect(played < s.duration - kTimeEpsilon, 1)) {
          float p = float(std::max(played, 0.0)) * s.inverseDuration;
          float e = easeAt(s, p);
          float v = s.from * (1 - e) + s.to * e;
          if (s.kind == Kind::FloatField) {
            *static_cast<float*>(s.dest) = v;
          } else {
            Value out;
            out.f[0] = v;
            (*static_cast<detail::Writer*>(s.dest))(out);
          }
          keep(steps, k, kept);
          continue;
        }
      }
      if (step(k))
        keep(steps, k, kept);
      else
        release(s.slot);
    }
    steps_.resize(kept);
    // Slots freed in this pass are handed out again in the order they were freed, so tweens
    // made together keep neighbouring Cold records.
    std::reverse(free_.begin() + std::ptrdiff_t(std::min(freedBefore, free_.size())), free_.end());
    updating_ = false;
  }

  // Ends a tween without callbacks; its slot is recycled by the next pass.
  bool end(uint32_t slot) {
    Step* s = stepOf(slot);
    if (!s || !(s->flags & kAlive)) return false;
    s->flags &= uint16_t(~kAlive);
    SlotInfo& info = infoOf(slot);
    if (++info.generation == 0) info.generation = 1;
    --live_;
    return true;
  }

  void complete(uint32_t slot) {
    Cold& c = cold(slot);
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    if (!targetsAlive(c, stepOf(slot)->flags)) {
      end(slot);
      return;
    }
    if (!(stepOf(slot)->flags & kStarted)) {
      begin(slot);
      if (generation != before) return;
      if (!targetsAlive(c, stepOf(slot)->flags)) {
        end(slot);
        return;
      }
    }
    uint16_t flags = stepOf(slot)->flags;
    int32_t plays = playsOf(flags, c);
    bool reverse = pingPong(flags, c) && plays != kEndless && (plays - 1) % 2 == 1;
    write(slot, 1.0f, reverse);
    if (generation == before) finish(slot);
  }

  int killTarget(const Object* target) {
    if (!target) return 0;
    auto* asObject = dynamic_cast<const GameObject*>(target);
    int count = 0;
    // Nothing here runs user code, so neither list changes while it is scanned. During a pass
    // a slot may be listed twice (a Step already moved down the running list); end() makes
    // the second visit a no-op.
    auto visit = [&](uint32_t slot) {
      Step* s = stepOf(slot);
      if (!s || !(s->flags & kAlive) || !(s->flags & kHasTarget)) return;
      Object* bound = engine::detail::resolve(cold(slot).target);
      if (!bound) return;
      bool match = bound == target;
      if (!match && asObject) {
        if (auto* t = dynamic_cast<Transform*>(bound))
          match = t->gameObject() == asObject;
        else if (auto* c = dynamic_cast<Component*>(bound))
          match = c->gameObject() == asObject;
      }
      if (match && end(slot)) ++count;
    };
    for (const Step& s : steps_) visit(s.slot);
    for (const Step& s : pending_) visit(s.slot);
    return count;
  }

  int killAll() {
    int count = live_;
    for (const Step& s : steps_) end(s.slot);
    for (const Step& s : pending_) end(s.slot);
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

  void setDelay(Step& s, Cold& c, float seconds) {
    float change = seconds - ((s.flags & kDelayed) ? c.delay : 0);
    c.delay = seconds;
    s.flags |= kDelayed;
    if (!(s.flags & kJoined))
      s.base = seconds;
    else if (s.flags & kPaused)
      s.base -= change;
    else
      s.base += change;
  }

  size_t bytes() const {
    return chunks_.size() * (sizeof(Chunk) + sizeof(WriterChunk)) + steps_.capacity() * sizeof(Step) + pending_.capacity() * sizeof(Step) +
           pendingFrames_.capacity() * sizeof(uint64_t) + free_.capacity() * sizeof(uint32_t);
  }

  // The common eases inline, with the same arithmetic as ease() so both paths agree; `p` is
  // in [0, 1]. The rest, the shaped ones among them, go through the general function.
  float easeAt(const Step& s, float p) {
    if (__builtin_expect(s.ease == Ease::OutQuad, 1)) return p * (2 - p);  // the default
    switch (s.ease) {
      case Ease::Linear: return p;
      case Ease::InQuad: return p * p;
      default: return ease(s.ease, p, cold(s.slot).shape);
    }
  }

  detail::Writer& writerOf(uint32_t slot) { return writerChunks_[slot >> kChunkBits]->writer[slot & (kChunkSize - 1)]; }
  static int32_t playsOf(uint16_t flags, const Cold& c) { return (flags & kRepeats) ? c.plays : 1; }
  static bool pingPong(uint16_t flags, const Cold& c) { return (flags & kRepeats) && c.repeat == Repeat::PingPong; }

  SlotInfo& infoOf(uint32_t slot) { return chunks_[slot >> kChunkBits]->info[slot & (kChunkSize - 1)]; }
  Cold& cold(uint32_t slot) { return chunks_[slot >> kChunkBits]->cold[slot & (kChunkSize - 1)]; }
  Step* stepOf(uint32_t slot) {
    const SlotInfo& info = infoOf(slot);
    switch (info.where) {
      case Where::Running: return &steps_[info.at];
      case Where::Pending: return &pending_[info.at];
      case Where::Free: break;
    }
    return nullptr;
  }

 private:
  // Moves the pending tweens made before `frame` to the end of the running list, keeping their
  // order. Those killed while pending are recycled here.
  void join(uint64_t frame) {
    size_t joining = 0;
    while (joining < pending_.size() && pendingFrames_[joining] < frame) {
      Step s = pending_[joining++];
      if (!(s.flags & kAlive)) {
        release(s.slot);
        continue;
      }
      s.base = (s.flags & kPaused) ? -s.base : clockOf(s.flags) + s.base;
      s.flags |= kJoined;
      SlotInfo& info = infoOf(s.slot);
      info.where = Where::Running;
      info.at = uint32_t(steps_.size()) & kAtMask;
      steps_.push_back(s);
    }
    if (joining == 0) return;
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(joining));
    pendingFrames_.erase(pendingFrames_.begin(), pendingFrames_.begin() + std::ptrdiff_t(joining));
    for (size_t i = 0; i < pending_.size(); ++i) infoOf(pending_[i].slot).at = uint32_t(i) & kAtMask;
  }

  // Keeps the Step at k in the running list, moving it down over the ones that ended.
  void keep(Step* steps, size_t k, size_t& kept) {
    if (kept != k) {
      steps[kept] = steps[k];
      infoOf(steps[kept].slot).at = uint32_t(kept) & kAtMask;
    }
    ++kept;
  }

  // A target or owner counts as gone from the moment its destroy is asked for.
  static bool objectAlive(engine::detail::Handle handle, bool isTransform) {
    Object* o = engine::detail::resolve(handle);
    if (!o || o->isDestroyRequested()) return false;
    return !isTransform || !static_cast<Transform*>(o)->gameObject()->isDestroyRequested();
  }
  static bool targetsAlive(const Cold& c, uint16_t flags) {
    if ((flags & kHasTarget) && !objectAlive(c.target, flags & kTargetIsTransform)) return false;
    if ((flags & kHasOwner) && !objectAlive(c.owner, false)) return false;
    return true;
  }

  Transform* transformOf(const Cold& c) { return static_cast<Transform*>(engine::detail::resolve(c.target)); }

  // The long path of the pass for the Step at `k` of the running list (which keeps its place
  // while callbacks run). Returns whether the tween stays in the pass. Kept out of line so the
  // short path of the pass stays small.
  [[gnu::noinline]] bool step(size_t k) {
    Step& s = steps_[k];
    uint32_t slot = s.slot;
    Cold& c = cold(slot);
    if (!(s.flags & kAlive)) return false;
    if (s.flags & kPaused) return true;
    if ((s.flags & (kHasTarget | kHasOwner)) && !targetsAlive(c, s.flags)) {
      end(slot);
      return false;
    }
    double played = clockOf(s.flags) - s.base;
    if (played < -kTimeEpsilon) return true;  // still in its delay
    const uint32_t& generation = infoOf(slot).generation;
    const uint32_t before = generation;
    if (!(s.flags & kStarted)) {
      begin(slot);
      if (generation != before) return false;
      if ((s.flags & (kHasTarget | kHasOwner)) && !targetsAlive(c, s.flags)) {
        end(slot);
        return false;
      }
    }

    played = std::max(0.0, played);
    const int32_t plays = playsOf(s.flags, c);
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
    bool reverse = pingPong(s.flags, c) && (leg & 1);
    write(slot, p >= 1 ? 1.0f : easeAt(s, p), reverse);
    if (generation != before) return false;  // the setter ended it

    if (s.flags & kOnStepped) {
      c.stepped();
      if (generation != before) return false;
    }
    if (last) {
      finish(slot);
      return false;
    }
    return true;
  }

  void finish(uint32_t slot) {
    bool notify = stepOf(slot)->flags & kOnFinished;
    end(slot);
    if (notify) cold(slot).finished();
  }

  // Reads the start value, fixes an offset end and runs onStarted.
  void begin(uint32_t slot) {
    Cold& c = cold(slot);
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
      case Kind::Color: c.reader(start); break;
      case Kind::FloatField: start.f[0] = *static_cast<float*>(s->dest); break;
      case Kind::Position: setVec3(start, transformOf(c)->position()); break;
      case Kind::LocalPosition: setVec3(start, transformOf(c)->localPosition()); break;
      case Kind::LocalX: start.f[0] = transformOf(c)->localPosition().x; break;
      case Kind::LocalY: start.f[0] = transformOf(c)->localPosition().y; break;
      case Kind::LocalZ: start.f[0] = transformOf(c)->localPosition().z; break;
      case Kind::Rotation: setQuat(start, transformOf(c)->rotation()); break;
      case Kind::LocalEuler: setVec3(start, transformOf(c)->localEulerAngles()); break;
      case Kind::LocalScale: setVec3(start, transformOf(c)->localScale()); break;
    }
    if (generation != before) return;  // the getter ended it
    s = stepOf(slot);                        // the getter may have made tweens
    if (s->flags & kScalar) {
      s->from = start.f[0];
      if (s->flags & kOffset) s->to += start.f[0];
    } else {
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
    if (s->flags & kOnStarted) c.started();
  }

  // Writes the value at eased fraction `e` of the way (from end back to start when `reverse`).
  // The ends are written exactly as given.
  void write(uint32_t slot, float e, bool reverse) {
    const Step& s = *stepOf(slot);
    Cold& c = cold(slot);
    if (s.flags & kScalar) {
      float a = reverse ? s.to : s.from, b = reverse ? s.from : s.to;
      float v = e == 1 ? b : a * (1 - e) + b * e;
      if (s.kind == Kind::FloatField) {
        *static_cast<float*>(s.dest) = v;
      } else {
        Value out;
        out.f[0] = v;
        writerOf(slot)(out);
      }
      return;
    }
    const Value& a = reverse ? c.to : c.from;
    const Value& b = reverse ? c.from : c.to;
    Value v;
    if (e == 1) {
      v = b;
    } else if (s.kind == Kind::Int) {
      v.i = lerpInt(a.i, b.i, e);
    } else if (s.kind == Kind::Rotation) {
      setQuat(v, e == 0 ? quatOf(a) : glm::slerp(quatOf(a), quatOf(b), e));
    } else if (s.kind == Kind::LocalEuler && !(s.flags & kFullTurn)) {
      for (int i = 0; i < 3; ++i) v.f[i] = a.f[i] + shortestDelta(a.f[i], b.f[i]) * e;
    } else {
      // This form lands on both ends exactly, which a + (b - a) * e does not.
      for (int i = 0; i < componentCount(s.kind); ++i) v.f[i] = a.f[i] * (1 - e) + b.f[i] * e;
    }

    if (s.kind <= Kind::Color) {
      writerOf(slot)(v);
      return;
    }
    Transform* t = transformOf(c);
    switch (s.kind) {
      case Kind::Position: t->setPosition(vec3Of(v)); break;
      case Kind::LocalPosition: t->setLocalPosition(vec3Of(v)); break;
      case Kind::LocalX:
      case Kind::LocalY:
      case Kind::LocalZ: {
        Vec3 p = t->localPosition();
        p[int(s.kind) - int(Kind::LocalX)] = v.f[0];
        t->setLocalPosition(p);
        break;
      }
      case Kind::Rotation: t->setRotation(quatOf(v)); break;
      case Kind::LocalEuler: t->setLocalEulerAngles(vec3Of(v)); break;
      case Kind::LocalScale: t->setLocalScale(vec3Of(v)); break;
      default: break;
    }
  }

  [[gnu::noinline]] void release(uint32_t slot) {
    Cold& c = cold(slot);
    c.reader.reset();
    writerOf(slot).reset();
    c.started.reset();
    c.stepped.reset();
    c.finished.reset();
    infoOf(slot).where = Where::Free;
    free_.push_back(slot);
  }

  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::vector<std::unique_ptr<WriterChunk>> writerChunks_;
  uint32_t slotCount_ = 0;
  std::vector<uint32_t> free_;
  std::vector<Step> steps_;              // the tweens in the pass, in the order they were made
  std::vector<Step> pending_;            // made and not yet in the pass, oldest first
  std::vector<uint64_t> pendingFrames_;  // the frame each pending tween was made in
  int live_ = 0;
  bool updating_ = false;
  double scaledClock_ = 0;  // seconds of each kind of time the pool has advanced
  double realClock_ = 0;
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
  s.coldOf(t).target = target->handle();
  s.find(t)->flags |= kHasTarget | kTargetIsTransform;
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
Tween makeValue(Kind kind, Reader reader, Writer writer, const Value& end, float seconds) {
  TweenSystem& s = pool();
  Tween t = s.make(kind, seconds, end);
  s.writerOf(Access::index(t)) = std::move(writer);
  s.coldOf(t).reader = std::move(reader);
  return t;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Tween

namespace {
Step* live(const Tween& t) { return TweenSystem::active ? TweenSystem::active->find(t) : nullptr; }
Cold& coldOf(const Tween& t) { return TweenSystem::active->coldOf(t); }
void setFlag(Step* s, uint16_t flag, bool on) {
  if (s) s->flags = on ? uint16_t(s->flags | flag) : uint16_t(s->flags & ~flag);
}
}  // namespace

Tween& Tween::withEase(Ease e, float shape) {
  if (Step* s = live(*this)) {
    s->ease = int(e) < kEaseCount ? e : kDefaultEase;
    coldOf(*this).shape = shape;
  }
  return *this;
}

Tween& Tween::afterDelay(float seconds) {
  if (Step* s = live(*this))
    TweenSystem::active->setDelay(*s, coldOf(*this), std::isfinite(seconds) && seconds > 0 ? seconds : 0);
  return *this;
}

Tween& Tween::repeat(int plays, Repeat mode) {
  if (Step* s = live(*this)) {
    Cold& c = coldOf(*this);
    c.plays = plays < 0 ? kEndless : (plays == 0 ? 1 : plays);
    c.repeat = mode;
    setFlag(s, kRepeats, c.plays != 1);  // one play needs neither field
  }
  return *this;
}

Tween& Tween::inRealTime(bool on) {
  if (Step* s = live(*this)) TweenSystem::active->setRealTime(*s, on);
  return *this;
}

Tween& Tween::byOffset(bool on) {
  Step* s = live(*this);
  if (s && !(s->flags & kStarted)) setFlag(s, kOffset, on);
  return *this;
}

Tween& Tween::ownedBy(const Component* owner) {
  if (Step* s = live(*this)) {
    coldOf(*this).owner = owner ? owner->handle() : engine::detail::Handle{};
    setFlag(s, kHasOwner, owner != nullptr);
  }
  return *this;
}

Tween& Tween::boundTo(const Object* target) {
  Step* s = live(*this);
  if (s && isValueKind(s->kind)) {
    coldOf(*this).target = target ? target->handle() : engine::detail::Handle{};
    setFlag(s, kHasTarget, target != nullptr);
    setFlag(s, kTargetIsTransform, dynamic_cast<const Transform*>(target) != nullptr);
  }
  return *this;
}

Tween& Tween::onStarted(Callback fn) {
  if (Step* s = live(*this)) {
    setFlag(s, kOnStarted, bool(fn));
    coldOf(*this).started = std::move(fn);
  }
  return *this;
}

Tween& Tween::onStepped(Callback fn) {
  if (Step* s = live(*this)) {
    setFlag(s, kOnStepped, bool(fn));
    coldOf(*this).stepped = std::move(fn);
  }
  return *this;
}

Tween& Tween::onFinished(Callback fn) {
  if (Step* s = live(*this)) {
    setFlag(s, kOnFinished, bool(fn));
    coldOf(*this).finished = std::move(fn);
  }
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
Tween localPosition(Transform* t, Vec3 end, float s) { return makeTransform(Kind::LocalPosition, t, vec3Value(end), s); }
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
