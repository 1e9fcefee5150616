#pragma once
// Vector, quaternion and colour helpers on glm with the engine's conventions:
// - left-handed space: +x right, +y up, +z forward; "back" is (0, 0, -1);
// - Euler angles in degrees, applied z, then x, then y (rotation = Ry * Rx * Rz), read back in [0, 360);
// - a vector of length 1e-5 or less normalises to zero.
#include <cstddef>
#include <cstdint>
#include <string>

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/math/noise_detail.h"

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Vec2i = glm::ivec2;
using Quat = glm::quat;
using Mat4 = glm::mat4;

namespace vec3 {
inline constexpr Vec3 zero{0, 0, 0};
inline constexpr Vec3 one{1, 1, 1};
inline constexpr Vec3 right{1, 0, 0};
inline constexpr Vec3 left{-1, 0, 0};
inline constexpr Vec3 up{0, 1, 0};
inline constexpr Vec3 down{0, -1, 0};
inline constexpr Vec3 forward{0, 0, 1};
inline constexpr Vec3 back{0, 0, -1};
}  // namespace vec3

inline constexpr float kNormalizeEpsilon = 1e-5f;
inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

/// Unit vector in the direction of v, or zero when |v| <= 1e-5.
Vec3 normalized(Vec3 v);
Vec2 normalized(Vec2 v);

inline Quat identityQuat() { return Quat(1, 0, 0, 0); }  // glm order: w, x, y, z

/// Rotation from Euler angles in degrees (z first, then x, then y).
Quat quatFromEuler(Vec3 degrees);
/// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 eulerFromQuat(Quat q);
/// Rotation of `degrees` about `axis` (any length; zero axis gives identity).
Quat angleAxis(float degrees, Vec3 axis);
/// Rotation of `radians` about `unitAxis`, taken as it is (glm::angleAxis on the engine's sine and
/// cosine, see elementary.h).
Quat angleAxisRadians(float radians, Vec3 unitAxis);
/// Spherical interpolation from `from` (t = 0) to `to` (t = 1) the short way round; nearly equal
/// rotations are mixed linearly. glm::slerp on the engine's functions.
Quat slerp(Quat from, Quat to, float t);
/// Rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
Quat lookRotation(Vec3 forward, Vec3 up = vec3::up);
/// Rotation that turns direction `from` onto direction `to`.
Quat fromToRotation(Vec3 from, Vec3 to);
/// Angle in degrees between two rotations.
float angleBetween(Quat a, Quat b);
/// Step from `from` towards `to` by at most `maxDegrees`.
Quat rotateTowards(Quat from, Quat to, float maxDegrees);

/// Angle in degrees reduced to [0, 360).
float wrapAngle360(float degrees);
/// Shortest signed difference `to - from` in degrees, in (-180, 180].
float deltaAngle(float from, float to);
float lerpAngle(float from, float to, float t);

float clamp01(float v);
float inverseLerp(float a, float b, float v);
float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = 1e30f);
Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime, float maxSpeed = 1e30f);
/// Component-wise |a - b| <= eps.
bool approximately(float a, float b, float eps = 1e-5f);

/// Translation * rotation * scale.
Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);
Vec3 transformPoint(const Mat4& m, Vec3 p);
Vec3 transformVector(const Mat4& m, Vec3 v);

/// RGBA colour with float channels, nominally in [0, 1].
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

  /// 0xRRGGBB (alpha 1) or from bytes.
  static constexpr Color fromHex(uint32_t rgb, float alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
  }
  static constexpr Color fromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  /// Parses "#RRGGBB", "#RRGGBBAA", "RRGGBB" or "#RGB"; false when the text is not a colour.
  static bool parseHtml(std::string_view text, Color& out);
  /// "RRGGBB" in upper-case hex, channels rounded and clamped.
  std::string toHexRGB() const;

  Vec4 toVec4() const { return {r, g, b, a}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

Color lerp(Color a, Color b, float t);
Color operator*(Color c, float k);
Color operator*(Color a, Color b);
Color operator+(Color a, Color b);

/// A colour stored as four bytes, how textures keep pixels.
struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend constexpr bool operator==(const Color32&, const Color32&) = default;
};
Color32 toColor32(Color c);
Color toColor(Color32 c);

/// Axis-aligned rectangle: position of the bottom-left corner and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool contains(Vec2 p) const { return p.x >= x && p.x <= xMax() && p.y >= y && p.y <= yMax(); }
};

/// Axis-aligned box by centre and half size.
struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  void encapsulate(Vec3 p);
  bool contains(Vec3 p) const;
};

/// A ray with a normalised direction.
struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
  Vec3 at(float distance) const { return origin + direction * distance; }
};

/// Plane n·x + d = 0 with a unit normal.
struct Plane {
  Vec3 normal{0, 1, 0};
  float distance = 0;
  static Plane fromNormalPoint(Vec3 normal, Vec3 point);
  /// Distance along the ray to the plane; false when parallel or behind the origin.
  bool raycast(const Ray& ray, float& enter) const;
};

// Noise. Two distinct 2D gradient noises:
/// The engine's Perlin noise, about 0 .. 1 (0.5 at integer points); a permutation-table
/// gradient noise, the kind of value a height map or a wobble wants.
float perlinNoise(float x, float y);
/// Classic Perlin noise, about -1 .. 1 (0 at integer points), as the shader-style formula with a
/// permutation polynomial computes it; the results are the formula's bits, read from tables of
/// the formula's own hashes and gradients. Each thread keeps the gradients of the last cell it
/// sampled, and a point in that cell is computed inline (about 3.1 ns a call over a grid, about a
/// hundred points to a cell); a point in another cell calls into the library (about 9 ns).
inline float classicNoise(Vec2 p) { return noise_detail::classicNoise(p.x, p.y); }
/// classicNoise at (x[i], y[i]) for i < n into out[i]; the same values as the scalar form,
/// several at a time (a few ns a sample on one core with AVX2).
void classicNoise(const float* x, const float* y, float* out, std::size_t n);
/// classicNoise at (x[i], y) for one row of a grid: the same values, the y work done once and the
/// corner gradients once per lattice cell (about 0.65 ns a sample on one core with AVX2).
void classicNoiseRow(const float* x, float y, float* out, std::size_t n);

}  // namespace engine
