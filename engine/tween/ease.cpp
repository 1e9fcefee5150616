/*
 * Turns linear progress into eased progress for the tween pool. Only the In curve of each family
 * is written out; ease() splits the enum value into family and form, then derives Out and InOut by
 * mirroring that curve. The functions keep no state, and results can leave 0..1 for the back and
 * elastic families.
 */
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/tween/tween.h"

namespace engine::tween {

namespace {

constexpr float kPi = 3.14159265358979f;

// Four parabolas with floors at 0, 0.75, 0.9375 and 0.984375. Since n equals d * d, each arc
// reaches 1 where the next begins. For t = 0.5 the second arc gives 0.765625.
float outBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// The In form of the power eases; Out and InOut are built from it by symmetry.
float power(float t, int k) {
  float r = t;
  for (int i = 1; i < k; ++i) r *= t;
  return r;
}

// Expects a positive shape, since InElastic divides by it; ease() ensures that.
float inOf(Ease family, float t, float shape) {
  switch (family) {
    case Ease::InQuad:
      return t * t;
    case Ease::InCubic:
      return power(t, 3);
    case Ease::InQuart:
      return power(t, 4);
    case Ease::InQuint:
      return power(t, 5);
    case Ease::InSine:
      return 1 - math::cos(t * kPi * 0.5f);
    case Ease::InExpo:
      return math::exp2(10 * t - 10);
    case Ease::InCirc:
      return 1 - std::sqrt(std::fmax(0.f, 1 - t * t));
    case Ease::InBack:
      return t * t * ((shape + 1) * t - shape);
    case Ease::InElastic: {
      // Amplitude 1: the quarter-period phase shift makes the curve meet 0 and 1 at the ends.
      float s = shape * 0.25f;
      return -math::exp2(10 * (t - 1)) * math::sin((t - 1 - s) * 2 * kPi / shape);
    }
    case Ease::InBounce:
      return 1 - outBounce(1 - t);
    default:
      return t;
  }
}

}  // namespace

float ease(Ease e, float t, float shape) {
  // Exact ends matter because a formula can miss them: InExpo at 0 would give 2^-10.
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 1) return 1;
  if (e == Ease::Linear) return t;
  if (e == Ease::OutQuad) return t * (2 - t);  // the default, kept off the general path

  // Relies on Linear being 0, followed by In, Out, InOut triples. OutCubic is 5: index 4, family 4
  // (InCubic), form 1.
  int index = int(e) - 1;
  Ease family = Ease(1 + (index / 3) * 3);  // the In member
  int form = index % 3;                     // 0 in, 1 out, 2 in-out
  bool back = family == Ease::InBack, elastic = family == Ease::InElastic;
  // The negated test also catches NaN, which the pool passes when no shape was set.
  if (!(shape > 0)) shape = back ? kDefaultOvershoot : kDefaultElasticPeriod;
  if (form == 0) return inOf(family, t, shape);
  if (form == 1) return 1 - inOf(family, 1 - t, shape);
  if (back) shape *= 1.525f;
  if (elastic) shape *= 1.5f;
  // Each half runs the In curve at double speed and half height, meeting at 0.5.
  if (t < 0.5f) return 0.5f * inOf(family, 2 * t, shape);
  return 1 - 0.5f * inOf(family, 2 - 2 * t, shape);
}

const char* easeName(Ease e) {
  // Indexed by enum value, so the order must match Ease.
  static constexpr const char* names[kEaseCount] = {
      "Linear",    "InQuad",     "OutQuad",    "InOutQuad",    "InCubic",    "OutCubic",  "InOutCubic", "InQuart",
      "OutQuart",  "InOutQuart", "InQuint",    "OutQuint",     "InOutQuint", "InSine",    "OutSine",    "InOutSine",
      "InExpo",    "OutExpo",    "InOutExpo",  "InCirc",       "OutCirc",    "InOutCirc", "InBack",     "OutBack",
      "InOutBack", "InElastic",  "OutElastic", "InOutElastic", "InBounce",   "OutBounce", "InOutBounce"};
  int i = int(e);
  return i >= 0 && i < kEaseCount ? names[i] : "Unknown";
}

}  // namespace engine::tween
