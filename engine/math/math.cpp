/*
 * Computes rotations, angles, smoothing steps, transforms, colours, boxes and planes as functions
 * that keep no state between calls; the one value carried from step to step is the velocity the
 * caller passes to smoothDamp. Degenerate directions come out of normalized as an exact zero
 * vector, which the rotation builders test for before falling back to identity or to another axis.
 * Rotations about an axis meet in angleAxisRadians, and rotateTowards measures with angleBetween
 * before handing a fraction to slerp. Sines and arc functions come from elementary.h, so rotations
 * do not depend on the C library's rounding.
 */
#include "engine/math/math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "engine/math/elementary.h"

namespace engine {

Vec3 normalized(Vec3 v) {
  float len = glm::length(v);
  // A NaN length fails this comparison too, so the result is zero rather than NaN.
  return len > kNormalizeEpsilon ? v / len : Vec3(0);
}

Vec2 normalized(Vec2 v) {
  float len = glm::length(v);
  return len > kNormalizeEpsilon ? v / len : Vec2(0);
}

Quat angleAxis(float degrees, Vec3 axis) {
  Vec3 n = normalized(axis);
  if (n == Vec3(0)) return identityQuat();
  return angleAxisRadians(degrees * kDeg2Rad, n);
}

Quat angleAxisRadians(float radians, Vec3 unitAxis) {
  float s, c;
  // A unit quaternion holds the cosine and sine of half the angle: a 90 degree turn has w = cos
  // 45° = 0.7071.
  math::sincos(radians * 0.5f, s, c);
  return Quat(c, unitAxis * s);
}

Quat slerp(Quat from, Quat to, float t) {
  Quat z = to;
  float cosTheta = glm::dot(from, to);
  // q and -q are the same rotation; a negative dot means the long way round, so one end is
  // negated.
  if (cosTheta < 0) {
    z = -to;
    cosTheta = -cosTheta;
  }
  if (cosTheta > 1 - std::numeric_limits<float>::epsilon()) {  // sin(angle) would be near zero
    return Quat(glm::mix(from.w, z.w, t), glm::mix(from.x, z.x, t), glm::mix(from.y, z.y, t), glm::mix(from.z, z.z, t));
  }
  const float angle = math::acos(cosTheta);
  return (math::sin((1 - t) * angle) * from + math::sin(t * angle) * z) / math::sin(angle);
}

Quat quatFromEuler(Vec3 degrees) {
  // Applied z first, then x, then y: q = qy * qx * qz. The same operations as three angleAxis
  // calls, less the normalisation of the axes (exact for unit basis vectors); no angle at all,
  // the commonest case, is the identity those operations give for +0 (every part +0 but w).
  if (degrees.x == 0 && degrees.y == 0 && degrees.z == 0 && !std::signbit(degrees.x) && !std::signbit(degrees.y) &&
      !std::signbit(degrees.z))
    return identityQuat();
  return angleAxisRadians(degrees.y * kDeg2Rad, vec3::up) * angleAxisRadians(degrees.x * kDeg2Rad, vec3::right) *
         angleAxisRadians(degrees.z * kDeg2Rad, vec3::forward);
}

float wrapAngle360(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;  // fmod of a tiny negative can round up to 360
  return a;
}

Vec3 eulerFromQuat(Quat q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // For R = Ry * Rx * Rz (column vectors, glm stores m[column][row]):
  //   R(1,2) = -sin x, R(0,2) = sin y cos x, R(2,2) = cos y cos x, R(1,0) = cos x sin z, R(1,1) = cos x cos z.
  float r12 = m[2][1];
  // Rounding can leave the matrix entry just beyond 1, where asin would return NaN.
  float sx = std::clamp(-r12, -1.0f, 1.0f);
  float x = math::asin(sx);
  float y, z;
  // 0.9999 is a pitch of about 89.2 degrees; beyond it cos x is too small for the two atan2 calls
  // to separate y from z.
  if (std::abs(sx) < 0.9999f) {
    y = math::atan2(m[2][0], m[2][2]);
    z = math::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold z into y.
    z = 0;
    // Only a combination of y and z is defined here: x = 90, y = 30, z = 10 reads back as y = 20,
    // z = 0, the same rotation.
    y = math::atan2(-m[0][2], m[0][0]);
  }
  return {wrapAngle360(x * kRad2Deg), wrapAngle360(y * kRad2Deg), wrapAngle360(z * kRad2Deg)};
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = normalized(forward);
  if (f == Vec3(0)) return identityQuat();
  Vec3 r = normalized(glm::cross(up, f));
  // A zero cross product means up is zero or parallel to f. The substitute is chosen by f.y so
  // that it cannot be parallel to f as well.
  if (r == Vec3(0)) r = normalized(glm::cross(std::abs(f.y) < 0.9f ? vec3::up : vec3::right, f));
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Quat fromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = normalized(from), b = normalized(to);
  if (a == Vec3(0) || b == Vec3(0)) return identityQuat();
  float d = glm::dot(a, b);
  if (d > 0.999999f) return identityQuat();
  // For opposite directions the cross product vanishes and any perpendicular axis serves for the
  // half turn; up replaces right when a itself lies along x.
  if (d < -0.999999f) {
    Vec3 axis = glm::cross(vec3::right, a);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(vec3::up, a);
    return angleAxisRadians(glm::pi<float>(), glm::normalize(axis));
  }
  Vec3 c = glm::cross(a, b);
  // With angle t between a and b, (1 + cos t, sin t * axis) is 2 cos(t/2) times the half-angle
  // quaternion, so normalising gives the rotation without trigonometry. At 90 degrees (1, axis)
  // becomes (0.7071, 0.7071 * axis).
  Quat q(1 + d, c.x, c.y, c.z);
  return glm::normalize(q);
}

float angleBetween(Quat a, Quat b) {
  // The absolute value treats q and -q as equal, keeping the angle within 180 degrees; the cap
  // keeps rounding from pushing acos out of its domain.
  float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return 2.0f * math::acos(d) * kRad2Deg;
}

Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
  float angle = angleBetween(from, to);
  // Also keeps a zero angle out of the division below.
  if (angle <= 1e-6f) return to;
  float t = std::min(1.0f, maxDegrees / angle);
  return slerp(from, to, t);
}

float deltaAngle(float from, float to) {
  float d = wrapAngle360(to - from);
  // From 350 to 10 the wrapped difference is 20; from 10 to 350 it is 340, which becomes -20.
  return d > 180.0f ? d - 360.0f : d;
}

// The result is not wrapped: halfway from 350 to 10 is 360, not 0.
float lerpAngle(float from, float to, float t) { return from + deltaAngle(from, to) * std::clamp(t, 0.0f, 1.0f); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Works for a > b as well: a = 10, b = 0, v = 7 gives 0.3.
float inverseLerp(float a, float b, float v) { return a == b ? 0.0f : clamp01((v - a) / (b - a)); }

float moveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta) {
  Vec3 d = target - current;
  float len = glm::length(d);
  // The zero test matters when maxDelta is negative, where the first test fails and d / len would
  // be 0 / 0.
  if (len <= maxDelta || len == 0.0f) return target;
  return current + d / len * maxDelta;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  // Critically damped spring, as in Game Programming Gems 4 ch. 1.10.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Approximates exp(-x) with a rational function, which stays between 0 and 1 for any x >= 0.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float maxChange = maxSpeed * smoothTime;
  // Limits how far the spring can pull, and so its speed; maxSpeed must not be negative, as
  // std::clamp needs ordered bounds.
  change = std::clamp(change, -maxChange, maxChange);
  float adjustedTarget = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * e;
  float out = adjustedTarget + (change + temp) * e;
  // True when the step reached or passed the target. It then lands exactly there, and since out
  // equals target the velocity becomes 0.
  if ((target - current > 0.0f) == (out > target)) {
    out = target;
    velocity = (out - target) / std::max(deltaTime, 1e-6f);
  }
  return out;
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime, float maxSpeed) {
  Vec3 out;
  // Each axis is damped alone, so maxSpeed bounds each component, not the length of the velocity.
  for (int i = 0; i < 3; ++i) out[i] = smoothDamp(current[i], target[i], velocity[i], smoothTime, deltaTime, maxSpeed);
  return out;
}

bool approximately(float a, float b, float eps) { return std::abs(a - b) <= eps; }

Mat4 trs(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 m = glm::mat4_cast(rotation);
  // Scaling the rotation's columns equals multiplying by the scale matrix on the right, so scale
  // acts first, in local axes.
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

// w = 1 picks up the translation and w = 0 below leaves it out; the resulting w is dropped without
// a perspective divide.
Vec3 transformPoint(const Mat4& m, Vec3 p) { return Vec3(m * Vec4(p, 1.0f)); }
Vec3 transformVector(const Mat4& m, Vec3 v) { return Vec3(m * Vec4(v, 0.0f)); }

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Color::parseHtml(std::string_view text, Color& out) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return false;
  int d[8] = {};
  for (size_t i = 0; i < text.size(); ++i) {
    d[i] = hexDigit(text[i]);
    // out is untouched on every failure, so a caller can preset a default.
    if (d[i] < 0) return false;
  }
  if (text.size() == 3) {
    // Multiplying by 17 doubles the digit: A is 10 * 17 = 170 = 0xAA.
    out = Color::fromBytes(uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17));
    return true;
  }
  auto byte = [&](int i) { return uint8_t(d[i] * 16 + d[i + 1]); };
  out = Color::fromBytes(byte(0), byte(2), byte(4), text.size() == 8 ? byte(6) : 255);
  return true;
}

std::string Color::toHexRGB() const {
  Color32 c = toColor32(*this);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

Color lerp(Color a, Color b, float t) {
  t = clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color operator*(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color operator+(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

Color32 toColor32(Color c) {
  // Clamping comes first so the rounded value fits a byte; 0.5 gives 127.5, rounded to 128.
  auto q = [](float v) { return uint8_t(std::lround(clamp01(v) * 255.0f)); };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}
Color toColor(Color32 c) { return Color::fromBytes(c.r, c.g, c.b, c.a); }

void Bounds::encapsulate(Vec3 p) {
  // The old box always stays included, so a default Bounds keeps the origin; start from a box
  // centred on the first point to avoid that.
  Vec3 lo = glm::min(min(), p), hi = glm::max(max(), p);
  center = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

bool Bounds::contains(Vec3 p) const {
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

Plane Plane::fromNormalPoint(Vec3 normal, Vec3 point) {
  Vec3 n = normalized(normal);
  // The offset is the negated height along the normal: the plane y = 2 facing up has distance -2.
  return {n, -glm::dot(n, point)};
}

bool Plane::raycast(const Ray& ray, float& enter) const {
  float denom = glm::dot(normal, ray.direction);
  if (std::abs(denom) < 1e-7f) {
    enter = 0;
    return false;
  }
  // From y = 5 looking straight down at the plane y = 2: -(5 - 2) / -1 = 3. A hit behind the
  // origin still writes its negative value.
  enter = -(glm::dot(normal, ray.origin) + distance) / denom;
  return enter > 0;
}

}  // namespace engine
