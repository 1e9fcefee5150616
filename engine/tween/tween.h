#pragma once
// Tweens: values that move from where they are to where they should be over a given time.
//
//   tween::localPosition(transform(), {0, 1, 0}, 0.5f)
//       .withEase(tween::Ease::OutBack)
//       .afterDelay(0.2f)
//       .onFinished([this] { showButtons(); })
//       .ownedBy(this);
//
// Rules every tween follows:
// - Time: tweens advance once a frame, after the components' update steps, delayed calls and
//   routines, on scaled game time (Time::deltaTime(): a time scale of 0.2 slows them five
//   times, 0 holds them) unless made with inRealTime(). A tween counts the time that passes
//   after the frame it was made in: one made during frame k first moves in frame k + 1.
// - Values: the end value is fixed when the tween is made; the start value is read when the
//   tween starts, that is at its first step after the delay. At the end of the last play the
//   end value is written exactly.
// - Order: tweens advance in the order they were made, so when several drive one property the
//   one made last writes last and wins.
// - Callbacks: onStarted (once, after the delay, when the start value has been read),
//   onStepped (after every write), onFinished (once, after the last play). A kill runs none.
// - Lifetime: a tween of a transform, or one bound with boundTo(), ends silently when that
//   object is destroyed (or asked to be destroyed this frame); one given ownedBy(component)
//   ends silently with that component. Game components pass `this` as the owner so no callback
//   ever reaches a destroyed component.
// - Storage: a live tween takes about 60 bytes (a 48-byte record the frame pass streams
//   through, in creation order, and a 12-byte slot that handles resolve through), kept in
//   blocks that are reused and never move. A getter or setter capturing at most 8 trivially
//   copyable bytes (a pointer, `this`, a plain function pointer) is kept inside that record.
//   Everything rarer lives in a side record of about 290 bytes that only the tweens using it
//   get: callbacks, repeats, a delay, an owner or a bound object, an ease shape, larger getters
//   and setters, and the two ends of every tween of more than one float (transform tweens
//   among them). Making and finishing tweens allocates nothing once the blocks have grown to
//   the number alive at the same time, as long as each callback, getter and setter captures at
//   most 24 bytes (a lambda capturing `this` and two more pointers or values): larger
//   captures, std::function objects among them, are moved to the heap once, when stored.
// - Threads: main thread only.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/tween/inline_function.h"

namespace engine {
class Component;
class Transform;
}  // namespace engine

namespace engine::tween {

// ---------------------------------------------------------------------------------------------
// Eases

/// How the fraction of time maps onto the fraction of the way: In starts slowly, Out ends
/// slowly, InOut does both. Back overshoots the ends, Elastic springs around them, Bounce
/// bounces on them.
enum class Ease : uint8_t {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InSine,
  OutSine,
  InOutSine,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};
inline constexpr int kEaseCount = int(Ease::InOutBounce) + 1;

/// The ease of a tween that was given none.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
/// Back eases: how far past the ends they swing (1.70158 is about a 10 % overshoot).
inline constexpr float kDefaultOvershoot = 1.70158f;
/// Elastic eases: seconds of one oscillation as a fraction of the tween (InOut uses 1.5 times it).
inline constexpr float kDefaultElasticPeriod = 0.3f;

/// The eased fraction for a time fraction `t`: 0 for t <= 0, exactly 1 for t >= 1, in between
/// as the ease says (Back and Elastic leave [0, 1] on the way). `shape` is the overshoot of the
/// Back eases and the period of the Elastic ones; NaN or <= 0 takes the default.
float ease(Ease e, float t, float shape = std::numeric_limits<float>::quiet_NaN());

/// Readable name of an ease ("OutQuad"), for logs and tools.
const char* easeName(Ease e);

// ---------------------------------------------------------------------------------------------
// Options

/// How a tween that plays more than once goes on after each play.
enum class Repeat : uint8_t {
  Restart,   // every play runs from the start value to the end value again
  PingPong,  // plays alternate: start to end, then end back to start, each play eased on its own
};

/// How a local Euler-angle rotation reaches its end angles.
enum class Turn : uint8_t {
  Shortest,  // each axis turns the short way (at most 180 degrees); ends are taken modulo 360
  Full,      // the numbers are interpolated as given: 0 to 720 turns twice
};

/// `repeat()` count that plays for ever.
inline constexpr int kEndless = -1;

using Callback = InlineFunction<void(), 24>;

// ---------------------------------------------------------------------------------------------
// The tween handle and builder

/// A checked handle to one tween, also used to set it up right after it is made. Copyable and
/// cheap; once the tween has finished or been killed the handle reads as inactive and every
/// call on it does nothing. A default handle refers to no tween.
///
/// The setters are meant for the moment a tween is made (before its first step); those that
/// shape the motion (ease, delay, repeat, offset) still take effect if called later.
class Tween {
 public:
  Tween() = default;

  /// Ease of every play (default out-quad); `shape` as for ease().
  Tween& withEase(Ease e, float shape = std::numeric_limits<float>::quiet_NaN());
  /// Seconds to wait before the start (default 0; negative reads as 0). Loops do not repeat it.
  Tween& afterDelay(float seconds);
  /// Number of plays in all (1 = once, the default; kEndless = for ever; 0 reads as 1).
  Tween& repeat(int plays, Repeat mode = Repeat::Restart);
  /// Advances on real time (Time::unscaledDeltaTime()) instead of scaled game time.
  Tween& inRealTime(bool on = true);
  /// Takes the end value as an offset from the start value: the end becomes start + value
  /// (for a world rotation: the given rotation applied after the start rotation; a local
  /// Euler offset turns by exactly the given angles).
  Tween& byOffset(bool on = true);
  /// Ends silently with `owner` (normally the component that makes the tween: `this`).
  Tween& ownedBy(const Component* owner);
  /// Ties the tween to an object: it ends silently when that object is destroyed, and
  /// killTarget(object) ends it. Transform tweens are bound to their transform already.
  Tween& boundTo(const Object* target);

  Tween& onStarted(Callback fn);
  Tween& onStepped(Callback fn);
  Tween& onFinished(Callback fn);

  /// Neither finished nor killed (paused tweens are active).
  bool isActive() const;
  /// Active and not paused.
  bool isPlaying() const;
  void pause();
  /// Resumes a paused tween where it stood.
  void play();
  /// Ends the tween. With `complete` it first plays to its end at once: if it has not started
  /// it starts (reading its start value, running onStarted), the value of the end of its last
  /// play is written (for an endless tween: the end value) and onFinished runs. Without
  /// `complete` the value stays where it is and no callback runs.
  void kill(bool complete = false);

  explicit operator bool() const { return isActive(); }
  friend bool operator==(const Tween&, const Tween&) = default;

 private:
  friend struct Access;
  Tween(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}
  uint32_t index_ = 0;
  uint32_t generation_ = 0;  // 0: no tween
};

// ---------------------------------------------------------------------------------------------
// Making tweens. `seconds` is the length of one play (0 or less: the end is reached at the
// first step). A null transform gives an inactive handle.

/// A value read by `getter` and written by `setter`, from its value at the start to `end`.
/// The value type is what the getter returns: float, int, Vec2, Vec3 or Color. Int values move
/// through the reals and are rounded to the nearest whole number at every step. Bind the
/// tween to the object that owns the value (boundTo) so it dies with it.
template <class Getter, class Setter>
Tween value(Getter getter, Setter setter, std::decay_t<std::invoke_result_t<Getter&>> end, float seconds);

/// A float field, read and written in place: the cheapest form, for fields of a component
/// (`tween::field(this, &speed, 1, 0.5f)`). The tween is bound to `holder`, the object the
/// field lives in, and ends with it; with a null holder the caller keeps the float alive for
/// as long as the tween runs. A null field gives an inactive handle.
Tween field(const Object* holder, float* field, float end, float seconds);

/// World position.
Tween position(Transform* target, Vec3 end, float seconds);
/// Local position, or one of its coordinates alone (the other two are left as they are at
/// every step, so other code may move them meanwhile).
Tween localPosition(Transform* target, Vec3 end, float seconds);
Tween localX(Transform* target, float end, float seconds);
Tween localY(Transform* target, float end, float seconds);
Tween localZ(Transform* target, float end, float seconds);
/// World rotation, along the shortest arc.
Tween rotation(Transform* target, Quat end, float seconds);
/// Local rotation through its Euler angles in degrees (z, then x, then y).
Tween localEuler(Transform* target, Vec3 endDegrees, float seconds, Turn turn = Turn::Shortest);
/// Local scale, per axis or uniform.
Tween localScale(Transform* target, Vec3 end, float seconds);
Tween localScale(Transform* target, float end, float seconds);

// ---------------------------------------------------------------------------------------------
// Managing tweens

/// Ends `t` (see Tween::kill). Returns whether it was active.
bool kill(Tween t, bool complete = false);
/// Ends every tween bound to `target` (its transform tweens and boundTo tweens); given a game
/// object, also those bound to its transform or to any of its components. No callback runs.
/// Returns how many ended. Scans every live tween: meant for occasional calls.
int killTarget(const Object* target);
/// Ends every tween (no callbacks). Returns how many ended.
int killAll();
/// Tweens made and not yet finished or killed.
int activeCount();
/// Bytes of the pool that holds the tweens (slots made so far, alive or free).
size_t poolBytes();

/// Advances every tween by `scaledSeconds` (or `realSeconds` for real-time tweens). The
/// frame's tween pass calls it; benchmarks and tools without a frame loop may call it instead.
/// Calls from inside a tween callback are ignored.
void update(float scaledSeconds, float realSeconds);

// ---------------------------------------------------------------------------------------------
// Internals the templates above need.

namespace detail {

union Value {
  float f[4];
  int32_t i;
};
using Reader = InlineFunction<void(Value&), 24>;
using Writer = InlineFunction<void(const Value&), 24>;

// A getter or setter that fits in these 8 bytes sits in the tween's own record and is called
// through a plain function pointer, with no side record and no indirection.
struct alignas(8) Capture {
  unsigned char bytes[8];
};
template <class F>
inline constexpr bool kFitsBeside =
    sizeof(F) <= sizeof(Capture) &&
    alignof(F) <= alignof(Capture) && std::is_trivially_copyable_v<F>&& std::is_trivially_destructible_v<F>;
using AnyFn = void (*)();
using ReadBeside = void (*)(Capture*, Value&);
// Float tweens: writes values[i] through the setter whose captures sit at
// first + i * strideBytes, for i < count, in order, stopping early when a setter changes the
// pool (`*changes` moves: it may have ended or altered a tween whose value is already worked
// out). Returns how many it wrote (at least one). One call writes a whole run of tweens that
// share a setter type, with the setter inlined into the loop.
using WriteFloatBeside = size_t (*)(Capture* first, size_t strideBytes, const float* values, size_t count,
                                    const uint32_t* changes);
using WriteValueBeside = void (*)(Capture*, const Value&);  // the other value types

enum class Kind : uint8_t {
  Float,
  Int,
  Vec2,
  Vec3,
  Color,  // through a getter and a setter
  Position,
  LocalPosition,
  LocalX,
  LocalY,
  LocalZ,  // transform targets from here on
  Rotation,
  LocalEuler,
  LocalScale,
  FloatField,  // a float written in place
};

template <class T>
struct ValueTraits;
template <>
struct ValueTraits<float> {
  static constexpr Kind kind = Kind::Float;
  static void store(Value& v, float x) { v.f[0] = x; }
  static float load(const Value& v) { return v.f[0]; }
};
template <>
struct ValueTraits<int> {
  static constexpr Kind kind = Kind::Int;
  static void store(Value& v, int x) { v.i = x; }
  static int load(const Value& v) { return v.i; }
};
template <>
struct ValueTraits<Vec2> {
  static constexpr Kind kind = Kind::Vec2;
  static void store(Value& v, Vec2 x) { v.f[0] = x.x, v.f[1] = x.y; }
  static Vec2 load(const Value& v) { return {v.f[0], v.f[1]}; }
};
template <>
struct ValueTraits<Vec3> {
  static constexpr Kind kind = Kind::Vec3;
  static void store(Value& v, Vec3 x) { v.f[0] = x.x, v.f[1] = x.y, v.f[2] = x.z; }
  static Vec3 load(const Value& v) { return {v.f[0], v.f[1], v.f[2]}; }
};
template <>
struct ValueTraits<Color> {
  static constexpr Kind kind = Kind::Color;
  static void store(Value& v, Color x) { v.f[0] = x.r, v.f[1] = x.g, v.f[2] = x.b, v.f[3] = x.a; }
  static Color load(const Value& v) { return {v.f[0], v.f[1], v.f[2], v.f[3]}; }
};

// How a value tween reads and writes its value: through `read` / `write` and the bytes beside
// them when the callable fits there (kFitsBeside), otherwise through `reader` / `writer`.
struct ValueAccess {
  ReadBeside read = nullptr;
  Capture readCapture{};
  Reader reader;
  AnyFn write = nullptr;  // WriteFloatBeside for float tweens, WriteValueBeside otherwise
  Capture writeCapture{};
  Writer writer;
};

template <class F>
F& besideAs(Capture* c) {
  return *std::launder(reinterpret_cast<F*>(c->bytes));
}
template <class G, class T>
void readBeside(Capture* c, Value& out) {
  ValueTraits<T>::store(out, T(besideAs<G>(c)()));
}
template <class S>
size_t writeFloatBeside(Capture* first, size_t strideBytes, const float* values, size_t count,
                        const uint32_t* changes) {
  const uint32_t before = *changes;
  auto* bytes = reinterpret_cast<unsigned char*>(first);
  size_t i = 0;
  do {
    besideAs<S>(reinterpret_cast<Capture*>(bytes + i * strideBytes))(values[i]);
  } while (++i < count && *changes == before);
  return i;
}
template <class S, class T>
void writeValueBeside(Capture* c, const Value& v) {
  besideAs<S>(c)(ValueTraits<T>::load(v));
}

Tween makeValue(Kind kind, ValueAccess&& access, const Value& end, float seconds);
// The common case, both callables beside the tween, without building a ValueAccess.
Tween makeValueBeside(Kind kind, ReadBeside read, Capture readCapture, AnyFn write, Capture writeCapture,
                      const Value& end, float seconds);

}  // namespace detail

template <class Getter, class Setter>
Tween value(Getter getter, Setter setter, std::decay_t<std::invoke_result_t<Getter&>> end, float seconds) {
  using T = std::decay_t<std::invoke_result_t<Getter&>>;
  using Traits = detail::ValueTraits<T>;
  static_assert(std::is_invocable_v<Setter&, T>, "tween::value: the setter must take the getter's value type");
  detail::Value e{};
  Traits::store(e, end);
  if constexpr (detail::kFitsBeside<Getter> && detail::kFitsBeside<Setter>) {
    detail::Capture read{}, write{};
    ::new (static_cast<void*>(read.bytes)) Getter(std::move(getter));
    ::new (static_cast<void*>(write.bytes)) Setter(std::move(setter));
    detail::AnyFn writeFn;
    if constexpr (std::is_same_v<T, float>)
      writeFn = reinterpret_cast<detail::AnyFn>(&detail::writeFloatBeside<Setter>);
    else
      writeFn = reinterpret_cast<detail::AnyFn>(&detail::writeValueBeside<Setter, T>);
    return detail::makeValueBeside(Traits::kind, &detail::readBeside<Getter, T>, read, writeFn, write, e, seconds);
  } else {
    detail::ValueAccess access;
    if constexpr (detail::kFitsBeside<Getter>) {
      ::new (static_cast<void*>(access.readCapture.bytes)) Getter(std::move(getter));
      access.read = &detail::readBeside<Getter, T>;
    } else {
      access.reader = [g = std::move(getter)](detail::Value& v) mutable { Traits::store(v, T(g())); };
    }
    if constexpr (detail::kFitsBeside<Setter>) {
      ::new (static_cast<void*>(access.writeCapture.bytes)) Setter(std::move(setter));
      if constexpr (std::is_same_v<T, float>)
        access.write = reinterpret_cast<detail::AnyFn>(&detail::writeFloatBeside<Setter>);
      else
        access.write = reinterpret_cast<detail::AnyFn>(&detail::writeValueBeside<Setter, T>);
    } else {
      access.writer = [s = std::move(setter)](const detail::Value& v) mutable { s(Traits::load(v)); };
    }
    return detail::makeValue(Traits::kind, std::move(access), e, seconds);
  }
}

}  // namespace engine::tween
