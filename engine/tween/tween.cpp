#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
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
  kTargetIsTransform = 1 << 7,
  kHasOwner = 1 << 8,
  kOnStarted = 1 << 9,
  kOnStepped = 1 << 10,
  kOnFinished = 1 << 11,
  kJoined = 1 << 12,    // in the pass (its startAt is set)
  kRepeats = 1 << 13,   // plays more than once
};

// What the frame pass reads for every tween.
struct Hot {
  // Once in the pass: the pool clock (scaled or real) at which this tween's time began, so its
  // age is clock - startAt with nothing stored per step. While paused: its age.
  double startAt = 0;
  float delay = 0;
  float duration = 0;
  float inverseDuration = 0;  // 1 / duration, 0 for a zero-length tween
  int32_t plays = 1;          // kEndless: for ever
  uint32_t generation = 1;
  uint16_t flags = 0;
  Kind kind = Kind::Float;
  Ease ease = kDefaultEase;
  Repeat repeat = Repeat::Restart;
  float shape = std::numeric_limits<float>::quiet_NaN();
  Value from{}, to{};
  engine::detail::Handle target, owner;
  detail::Writer writer;  // value kinds only
};

// What only starts, ends and callbacks touch.
struct Cold {
  detail::Reader reader;
  Callback started, stepped, finished;
};

// Slots live in fixed chunks that never move, so a callback or setter that makes new tweens
// (and grows the pool) cannot pull the storage out from under the tween that is running it.
// Frame times arrive as floats: 0.1f added up ten times is not quite 1, and 0.3f is a little
// more than three 0.1f steps. Times this close to a delay or an end count as reaching it.
constexpr double kTimeEpsilon = 1e-6;

constexpr size_t kPrefetchAhead = 8;

constexpr uint32_t kChunkBits = 10;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
struct Chunk {
  Hot hot[kChunkSize];
  Cold cold[kChunkSize];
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

constexpr uint16_t kSlowPathFlags =
    kAlive | kStarted | kPaused | kRealTime | kHasTarget | kHasOwner | kOnStepped | kRepeats;

int32_t lerpInt(int32_t a, int32_t b, float e) {
  double x = double(a) * (1.0 - e) + double(b) * e;
  return int32_t(std::clamp(std::round(x), double(INT32_MIN), double(INT32_MAX)));
}

// A float field tween keeps its pointer in the unused tail of its end value.
float* fieldOf(const Hot& h) {
  float* p;
  std::memcpy(&p, &h.to.f[2], sizeof p);
  return p;
}

// The default and the linear ease without the call into the general table.
inline float easeOf(const Hot& h, float p) {
  if (h.ease == Ease::OutQuad) return p >= 1 ? 1 : p * (2 - p);
  if (h.ease == Ease::Linear) return p;
  return ease(h.ease, p, h.shape);
}

class TweenSystem final : public Service {
 public:
  static TweenSystem* active;

  TweenSystem() { active = this; }
  ~TweenSystem() override {
    if (active == this) active = nullptr;
  }

  void onAfterUpdate() override { update(Time::deltaTime(), Time::unscaledDeltaTime(), Time::frameCount()); }

  Tween make(Kind kind, float seconds) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if ((slotCount_ & (kChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Chunk>());
      index = slotCount_++;
    }
    Hot& h = hot(index);
    uint32_t generation = h.generation;
    h.startAt = 0;
    h.delay = 0;
    h.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    h.inverseDuration = h.duration > 0 ? 1 / h.duration : 0;
    h.plays = 1;
    h.flags = kAlive;
    h.kind = kind;
    h.ease = kDefaultEase;
    h.repeat = Repeat::Restart;
    h.shape = std::numeric_limits<float>::quiet_NaN();
    h.target = {};
    h.owner = {};
    pending_.push_back({index, Runtime::exists() ? Time::frameCount() : 0});
    ++live_;
    return Access::make(index, generation);
  }

  Hot* find(const Tween& t) {
    uint32_t i = Access::index(t);
    if (Access::generation(t) == 0 || i >= slotCount_) return nullptr;
    Hot& h = hot(i);
    return h.generation == Access::generation(t) && (h.flags & kAlive) ? &h : nullptr;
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
    size_t joining = 0;
    while (joining < pending_.size() && pending_[joining].madeInFrame < frame) {
      uint32_t index = pending_[joining++].index;
      Hot& h = hot(index);
      h.startAt = (h.flags & kPaused) ? 0 : clockOf(h);
      h.flags |= kJoined;
      order_.push_back(index);
    }
    pending_.erase(pending_.begin(), pending_.begin() + joining);
    scaledClock_ += scaled;
    realClock_ += real;
    size_t n = order_.size(), kept = 0;
    uint32_t* order = order_.data();  // callbacks never resize order_ during the pass
    for (size_t k = 0; k < n; ++k) {
      uint32_t index = order[k];
      if (k + kPrefetchAhead < n) {
        // Slots are visited in creation order, not memory order, so help the cache along.
        const char* ahead = reinterpret_cast<const char*>(&hot(order[k + kPrefetchAhead]));
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
      }
      // Most tweens in most frames are running, unbound, callback-free and away from their
      // end: those take this short path.
      Hot& h = hot(index);
      if ((h.flags & kSlowPathFlags) == (kAlive | kStarted) && (h.kind <= Kind::Color || h.kind == Kind::FloatField)) {
        double played = std::max(0.0, scaledClock_ - h.startAt - h.delay);
        if (played < h.duration - kTimeEpsilon) {
          float e = easeOf(h, float(played) * h.inverseDuration);
          if (h.kind == Kind::FloatField) {
            *fieldOf(h) = h.from.f[0] * (1 - e) + h.to.f[0] * e;
            order[kept++] = index;
            continue;
          }
          Value v;
          if (h.kind == Kind::Float)
            v.f[0] = h.from.f[0] * (1 - e) + h.to.f[0] * e;
          else if (h.kind == Kind::Int)
            v.i = lerpInt(h.from.i, h.to.i, e);
          else
            for (int c = 0; c < 4; ++c) v.f[c] = h.from.f[c] * (1 - e) + h.to.f[c] * e;
          h.writer(v);
          order[kept++] = index;
          continue;
        }
      }
      if (step(index))
        order[kept++] = index;
      else
        release(index);
    }
    order_.resize(kept);
    updating_ = false;
  }

  // Ends a tween without callbacks; its slot is recycled by the next pass.
  bool end(uint32_t index) {
    Hot& h = hot(index);
    if (!(h.flags & kAlive)) return false;
    h.flags &= uint16_t(~kAlive);
    if (++h.generation == 0) h.generation = 1;
    --live_;
    return true;
  }

  void complete(uint32_t index) {
    Hot* h = &hot(index);
    uint32_t generation = h->generation;
    if (!targetsAlive(*h)) {
      end(index);
      return;
    }
    if (!(h->flags & kStarted)) {
      begin(index);
      if (h->generation != generation) return;
      if (!targetsAlive(*h)) {
        end(index);
        return;
      }
    }
    bool reverse = h->repeat == Repeat::PingPong && h->plays != kEndless && (h->plays - 1) % 2 == 1;
    write(index, 1.0f, reverse);
    finish(index);
  }

  int killTarget(const Object* target) {
    if (!target) return 0;
    auto* asObject = dynamic_cast<const GameObject*>(target);
    int count = 0;
    auto scan = [&](const std::vector<uint32_t>& list) {
      for (uint32_t index : list) {
        Hot& h = hot(index);
        if (!(h.flags & kAlive) || !(h.flags & kHasTarget)) continue;
        Object* bound = engine::detail::resolve(h.target);
        if (!bound) continue;
        bool match = bound == target;
        if (!match && asObject) {
          if (auto* t = dynamic_cast<Transform*>(bound))
            match = t->gameObject() == asObject;
          else if (auto* c = dynamic_cast<Component*>(bound))
            match = c->gameObject() == asObject;
        }
        if (match && end(index)) ++count;
      }
    };
    scan(order_);
    for (auto& p : pending_) scratch_.push_back(p.index);
    scan(scratch_);
    scratch_.clear();
    return count;
  }

  int killAll() {
    int count = live_;
    for (uint32_t index : order_) end(index);
    for (auto& p : pending_) end(p.index);
    return count;
  }

  int liveCount() const { return live_; }

  double clockOf(const Hot& h) const { return (h.flags & kRealTime) ? realClock_ : scaledClock_; }

  // Pausing keeps the age in startAt; playing turns it back into a start time.
  void setPaused(Hot& h, bool paused) {
    if (bool(h.flags & kPaused) == paused) return;
    if (h.flags & kJoined) h.startAt = clockOf(h) - h.startAt;
    h.flags = paused ? uint16_t(h.flags | kPaused) : uint16_t(h.flags & ~kPaused);
  }

  void setRealTime(Hot& h, bool on) {
    if (bool(h.flags & kRealTime) == on) return;
    bool paused = h.flags & kPaused;
    if ((h.flags & kJoined) && !paused) h.startAt = clockOf(h) - h.startAt;  // age
    h.flags = on ? uint16_t(h.flags | kRealTime) : uint16_t(h.flags & ~kRealTime);
    if ((h.flags & kJoined) && !paused) h.startAt = clockOf(h) - h.startAt;
  }
  size_t bytes() const {
    return chunks_.size() * sizeof(Chunk) + (order_.capacity() + free_.capacity() + scratch_.capacity()) * sizeof(uint32_t) +
           pending_.capacity() * sizeof(Pending);
  }

  Hot& hot(uint32_t i) { return chunks_[i >> kChunkBits]->hot[i & (kChunkSize - 1)]; }
  Cold& cold(uint32_t i) { return chunks_[i >> kChunkBits]->cold[i & (kChunkSize - 1)]; }

 private:
  // A target or owner counts as gone from the moment its destroy is asked for.
  static bool objectAlive(engine::detail::Handle handle, bool isTransform) {
    Object* o = engine::detail::resolve(handle);
    if (!o || o->isDestroyRequested()) return false;
    return !isTransform || !static_cast<Transform*>(o)->gameObject()->isDestroyRequested();
  }
  static bool targetsAlive(const Hot& h) {
    if ((h.flags & kHasTarget) && !objectAlive(h.target, h.flags & kTargetIsTransform)) return false;
    if ((h.flags & kHasOwner) && !objectAlive(h.owner, false)) return false;
    return true;
  }

  Transform* transformOf(const Hot& h) { return static_cast<Transform*>(engine::detail::resolve(h.target)); }

  // Returns whether the tween stays in the pass.
  bool step(uint32_t index) {
    Hot& h = hot(index);
    if (!(h.flags & kAlive)) return false;
    if (h.flags & kPaused) return true;
    if ((h.flags & (kHasTarget | kHasOwner)) && !targetsAlive(h)) {
      end(index);
      return false;
    }
    double age = clockOf(h) - h.startAt;
    if (age < h.delay - kTimeEpsilon) return true;
    uint32_t generation = h.generation;
    if (!(h.flags & kStarted)) {
      begin(index);
      if (h.generation != generation) return false;
      if ((h.flags & (kHasTarget | kHasOwner)) && !targetsAlive(h)) {
        end(index);
        return false;
      }
    }

    double played = std::max(0.0, age - h.delay);
    bool last = false;
    int64_t leg = 0;
    float p = 1;
    if (h.duration <= 0) {
      // A zero-length tween ends at its first step even when asked to repeat for ever, which
      // would otherwise never finish and never move.
      last = true;
      leg = h.plays > 0 ? h.plays - 1 : 0;
    } else if (h.plays != kEndless && played >= double(h.plays) * h.duration - kTimeEpsilon) {
      last = true;
      leg = h.plays - 1;
    } else if (h.plays == 1) {
      p = std::min(1.0f, float(played) * h.inverseDuration);
    } else {
      // A play's end belongs to that play, so each play writes its end value at least once
      // when the steps land on it.
      leg = std::max<int64_t>(0, int64_t(std::ceil((played - kTimeEpsilon) * h.inverseDuration)) - 1);
      p = float((played - double(leg) * h.duration) * h.inverseDuration);
      p = p < 0 ? 0 : (p > 1 ? 1 : p);
    }
    bool reverse = h.repeat == Repeat::PingPong && (leg & 1);
    write(index, easeOf(h, p), reverse);

    if (h.flags & kOnStepped) {
      cold(index).stepped();
      if (h.generation != generation) return false;
    }
    if (last) {
      finish(index);
      return false;
    }
    return true;
  }

  void finish(uint32_t index) {
    Hot& h = hot(index);
    bool notify = h.flags & kOnFinished;
    end(index);
    if (notify) cold(index).finished();
  }

  void begin(uint32_t index) {
    Hot& h = hot(index);
    h.flags |= kStarted;
    Value start{};
    switch (h.kind) {
      case Kind::Float:
      case Kind::Int:
      case Kind::Vec2:
      case Kind::Vec3:
      case Kind::Color: cold(index).reader(start); break;
      case Kind::FloatField: start.f[0] = *fieldOf(h); break;
      case Kind::Position: setVec3(start, transformOf(h)->position()); break;
      case Kind::LocalPosition: setVec3(start, transformOf(h)->localPosition()); break;
      case Kind::LocalX: start.f[0] = transformOf(h)->localPosition().x; break;
      case Kind::LocalY: start.f[0] = transformOf(h)->localPosition().y; break;
      case Kind::LocalZ: start.f[0] = transformOf(h)->localPosition().z; break;
      case Kind::Rotation: setQuat(start, transformOf(h)->rotation()); break;
      case Kind::LocalEuler: setVec3(start, transformOf(h)->localEulerAngles()); break;
      case Kind::LocalScale: setVec3(start, transformOf(h)->localScale()); break;
    }
    h.from = start;
    if (h.flags & kOffset) {
      if (h.kind == Kind::Int)
        h.to.i = int32_t(std::clamp<int64_t>(int64_t(start.i) + h.to.i, INT32_MIN, INT32_MAX));
      else if (h.kind == Kind::Rotation)
        setQuat(h.to, glm::normalize(quatOf(h.to) * quatOf(start)));
      else
        for (int c = 0; c < componentCount(h.kind); ++c) h.to.f[c] += start.f[c];
      if (h.kind == Kind::LocalEuler) h.flags |= kFullTurn;
    }
    if (h.flags & kOnStarted) cold(index).started();
  }

  // Writes the value at eased fraction `e` of the way (from end back to start when `reverse`).
  // The ends are written exactly as given.
  void write(uint32_t index, float e, bool reverse) {
    Hot& h = hot(index);
    const Value& a = reverse ? h.to : h.from;
    const Value& b = reverse ? h.from : h.to;
    Value v;
    int n = componentCount(h.kind);
    if (h.kind == Kind::Float || h.kind == Kind::FloatField) {
      v.f[0] = e == 1 ? b.f[0] : a.f[0] * (1 - e) + b.f[0] * e;
      if (h.kind == Kind::Float)
        h.writer(v);
      else
        *fieldOf(h) = v.f[0];
      return;
    }
    if (e == 1) {
      v = b;
    } else if (h.kind == Kind::Int) {
      v.i = lerpInt(a.i, b.i, e);
    } else if (h.kind == Kind::Rotation) {
      setQuat(v, e == 0 ? quatOf(a) : glm::slerp(quatOf(a), quatOf(b), e));
    } else if (h.kind == Kind::LocalEuler && !(h.flags & kFullTurn)) {
      for (int c = 0; c < 3; ++c) v.f[c] = a.f[c] + shortestDelta(a.f[c], b.f[c]) * e;
    } else {
      // This form lands on both ends exactly, which a + (b - a) * e does not.
      for (int c = 0; c < n; ++c) v.f[c] = a.f[c] * (1 - e) + b.f[c] * e;
    }

    if (h.kind <= Kind::Color) {
      h.writer(v);
      return;
    }
    Transform* t = transformOf(h);
    switch (h.kind) {
      case Kind::Position: t->setPosition(vec3Of(v)); break;
      case Kind::LocalPosition: t->setLocalPosition(vec3Of(v)); break;
      case Kind::LocalX:
      case Kind::LocalY:
      case Kind::LocalZ: {
        Vec3 p = t->localPosition();
        p[int(h.kind) - int(Kind::LocalX)] = v.f[0];
        t->setLocalPosition(p);
        break;
      }
      case Kind::Rotation: t->setRotation(quatOf(v)); break;
      case Kind::LocalEuler: t->setLocalEulerAngles(vec3Of(v)); break;
      case Kind::LocalScale: t->setLocalScale(vec3Of(v)); break;
      default: break;
    }
  }

  void release(uint32_t index) {
    Cold& c = cold(index);
    c.reader.reset();
    c.started.reset();
    c.stepped.reset();
    c.finished.reset();
    hot(index).writer.reset();
    free_.push_back(index);
  }

  std::vector<std::unique_ptr<Chunk>> chunks_;
  uint32_t slotCount_ = 0;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> order_;    // slots in the pass, in the order they were made
  struct Pending {
    uint32_t index;
    uint64_t madeInFrame;
  };
  std::vector<Pending> pending_;  // made and not yet in the pass, oldest first
  std::vector<uint32_t> scratch_;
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
  Tween t = s.make(kind, seconds);
  Hot& h = *s.find(t);
  h.to = end;
  h.target = target->handle();
  h.flags |= kHasTarget | kTargetIsTransform;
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
  Tween t = s.make(kind, seconds);
  Hot& h = *s.find(t);
  h.to = end;
  h.writer = std::move(writer);
  s.coldOf(t).reader = std::move(reader);
  return t;
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Tween

namespace {
Hot* live(const Tween& t) { return TweenSystem::active ? TweenSystem::active->find(t) : nullptr; }
void setFlag(Hot* h, uint16_t flag, bool on) {
  if (h) h->flags = on ? uint16_t(h->flags | flag) : uint16_t(h->flags & ~flag);
}
}  // namespace

Tween& Tween::withEase(Ease e, float shape) {
  if (Hot* h = live(*this)) {
    h->ease = int(e) < kEaseCount ? e : kDefaultEase;
    h->shape = shape;
  }
  return *this;
}

Tween& Tween::afterDelay(float seconds) {
  if (Hot* h = live(*this)) h->delay = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  return *this;
}

Tween& Tween::repeat(int plays, Repeat mode) {
  if (Hot* h = live(*this)) {
    h->plays = plays < 0 ? kEndless : (plays == 0 ? 1 : plays);
    h->repeat = mode;
    setFlag(h, kRepeats, h->plays != 1);
  }
  return *this;
}


Tween& Tween::inRealTime(bool on) {
  if (Hot* h = live(*this)) TweenSystem::active->setRealTime(*h, on);
  return *this;
}

Tween& Tween::byOffset(bool on) {
  Hot* h = live(*this);
  if (h && !(h->flags & kStarted)) setFlag(h, kOffset, on);
  return *this;
}

Tween& Tween::ownedBy(const Component* owner) {
  if (Hot* h = live(*this)) {
    h->owner = owner ? owner->handle() : engine::detail::Handle{};
    setFlag(h, kHasOwner, owner != nullptr);
  }
  return *this;
}

Tween& Tween::boundTo(const Object* target) {
  Hot* h = live(*this);
  if (h && (h->kind <= Kind::Color || h->kind == Kind::FloatField)) {
    h->target = target ? target->handle() : engine::detail::Handle{};
    setFlag(h, kHasTarget, target != nullptr);
    setFlag(h, kTargetIsTransform, dynamic_cast<const Transform*>(target) != nullptr);
  }
  return *this;
}

Tween& Tween::onStarted(Callback fn) {
  if (Hot* h = live(*this)) {
    setFlag(h, kOnStarted, bool(fn));
    TweenSystem::active->coldOf(*this).started = std::move(fn);
  }
  return *this;
}

Tween& Tween::onStepped(Callback fn) {
  if (Hot* h = live(*this)) {
    setFlag(h, kOnStepped, bool(fn));
    TweenSystem::active->coldOf(*this).stepped = std::move(fn);
  }
  return *this;
}

Tween& Tween::onFinished(Callback fn) {
  if (Hot* h = live(*this)) {
    setFlag(h, kOnFinished, bool(fn));
    TweenSystem::active->coldOf(*this).finished = std::move(fn);
  }
  return *this;
}

bool Tween::isActive() const { return live(*this) != nullptr; }

bool Tween::isPlaying() const {
  Hot* h = live(*this);
  return h && !(h->flags & kPaused);
}

void Tween::pause() {
  if (Hot* h = live(*this)) TweenSystem::active->setPaused(*h, true);
}
void Tween::play() {
  if (Hot* h = live(*this)) TweenSystem::active->setPaused(*h, false);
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
  Tween t = s.make(Kind::FloatField, seconds);
  Hot& h = *s.find(t);
  h.to = floatValue(end);
  std::memcpy(&h.to.f[2], &f, sizeof f);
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
