/*
 * Holds the GLSL text for the renderer's looks and picks the right pieces by kind. A material's
 * shader name becomes a ShaderKind through shaderKindFor, then vertexSource and fragmentSource
 * each give one half of the program, and versionHeader gives the text that must stand in front of
 * both. The halves meet by variable name: what a fragment stage declares as "in" has to be an
 * "out" of the vertex stage chosen for the same kind. The sources are constant strings, so the
 * returned pointers stay valid for the whole run.
 */
#include "engine/render/gl/shaders.h"

namespace engine::render::gl {

namespace {

// Mesh vertex stage: world position, normal and both uv sets for the fragment stages.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv0;
layout(location = 4) in vec2 aUv1;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorldPos;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv0;
out vec2 vUv1;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vColor = aColor;
  vUv0 = aUv0;
  vUv1 = aUv1;
  gl_Position = uViewProj * world;
}
)";

// Lighting shared by the lit looks: a wrapped diffuse keeps the shadow side from going flat
// black, the hemisphere ambient gives the soft baked feel, and a faint rim lifts silhouettes.
// It is worked out per vertex, for both faces (the fragment picks its side): the models are low
// poly with flat faces, where that looks the same, and a software rasteriser spends most of a
// frame in fragment code.
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv0;
layout(location = 4) in vec2 aUv1;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPos;
out vec4 vColor;
out vec2 vUv0;
out vec2 vUv1;
out vec3 vLightFront;
out vec3 vRimFront;
out vec3 vLightBack;
out vec3 vRimBack;
void light(vec3 n, vec3 v, out vec3 gain, out vec3 rim) {
  float ndl = dot(n, -uLightDir);
  float wrap = clamp((ndl + 0.3) / 1.3, 0.0, 1.0);
  gain = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5) + uLightColor * wrap;
  rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * 0.15 * uAmbientSky;
}
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vec3 n = normalize(uNormalMatrix * aNormal);
  vec3 v = normalize(uCameraPos - world.xyz);
  light(n, v, vLightFront, vRimFront);
  light(-n, v, vLightBack, vRimBack);
  vColor = aColor;
  vUv0 = aUv0;
  vUv1 = aUv1;
  gl_Position = uViewProj * world;
}
)";
// Common head of the lit fragment stages, joined to each body by string literal concatenation. Its
// inputs must match the outputs of kLitVertex in name and type or the program will not link. shade
// multiplies the albedo by the light but adds the rim afterwards, so even a black surface keeps
// its rim. In the wrapped diffuse behind vLightFront, a face edge-on to the light still gets 0.3 /
// 1.3, about 0.23 of the light colour, and the light reaches zero at a dot product of -0.3.
#define LIGHTING                                                                                   \
  "in vec4 vColor;\n"                                                                              \
  "in vec2 vUv0;\n"                                                                                \
  "in vec2 vUv1;\n"                                                                                \
  "in vec3 vLightFront;\n"                                                                         \
  "in vec3 vRimFront;\n"                                                                           \
  "in vec3 vLightBack;\n"                                                                          \
  "in vec3 vRimBack;\n"                                                                            \
  "out vec4 fragColor;\n"                                                                          \
  "uniform vec4 uColor;\n"                                                                         \
  "uniform sampler2D uMainTex;\n"                                                                  \
  "vec3 shade(vec3 albedo) {\n"                                                                    \
  "  return gl_FrontFacing ? albedo * vLightFront + vRimFront : albedo * vLightBack + vRimBack;\n" \
  "}\n"

// Lights the product of texture, material colour and vertex colour. Alpha goes around shade, so
// lighting never changes how see-through a surface is.
const char* kLitFragment = LIGHTING R"(
void main() {
  vec4 albedo = texture(uMainTex, vUv0) * uColor * vColor;
  fragColor = vec4(shade(albedo.rgb), albedo.a);
}
)";
// Gives the result kLitFragment would give with a plain white texture, since white multiplies by
// one. A change to the lighting belongs in LIGHTING or kLitVertex, so that both stay alike.
const char* kLitPlainFragment = LIGHTING R"(
void main() {
  vec4 albedo = uColor * vColor;
  fragColor = vec4(shade(albedo.rgb), albedo.a);
}
)";

// The palette's second row (v above one half) is skin: only it takes the flush.
const char* kRiderFragment = LIGHTING R"(
uniform float uSkin;
void main() {
  vec4 albedo = texture(uMainTex, vUv0) * uColor * vColor;
  float skinMask = step(0.5, vUv0.y);
  vec3 flushed = albedo.rgb * vec3(1.0, 0.42, 0.36) + vec3(0.22, 0.0, 0.0);
  albedo.rgb = mix(albedo.rgb, flushed, clamp(-uSkin, 0.0, 1.0) * skinMask);
  fragColor = vec4(shade(albedo.rgb), albedo.a);
}
)";

// Paint goes over the base first, then the lit result is graded by uUnlock. With base 0.2 and
// paint 0.5 at coverage 0.5, a channel becomes 0.2 * 0.5 + 0.5 = 0.6; a blank texel leaves the
// base as it is. At uUnlock 0.6 the look is halfway from faded to full, at 0.1 halfway from
// silhouette to faded, and at 0.2 both branches give exactly faded, so there is no jump. Grading
// after shade keeps the silhouette one flat colour whatever the light. Alpha comes from the base
// alone.
const char* kBikeFragment = LIGHTING R"(
uniform sampler2D uBaseTex;
uniform float uUnlock;
void main() {
  vec4 base = texture(uBaseTex, vUv0) * uColor * vColor;
  vec4 paint = texture(uMainTex, vUv1);
  // The paint stores colour times coverage (premultiplied), so it adds over the base: a light
  // colour lightens a dark frame even where the spray is thin. A blank texel is white with no
  // coverage; no painted texel holds more colour than coverage, so the min drops only that.
  vec3 albedo = base.rgb * (1.0 - paint.a) + min(paint.rgb, vec3(paint.a));
  vec3 full = shade(albedo);
  float luma = dot(full, vec3(0.299, 0.587, 0.114));
  vec3 faded = mix(vec3(luma), full, 0.3) * 0.8 + 0.12;
  vec3 silhouette = vec3(0.05, 0.06, 0.09);
  float u = clamp(uUnlock, 0.0, 1.0);
  vec3 look = u >= 0.2 ? mix(faded, full, (u - 0.2) / 0.8) : mix(silhouette, faded, u / 0.2);
  fragColor = vec4(look, base.a);
}
)";

// Pairs with kMeshVertex and reads no light uniforms, so a surface shows the same colour from both
// sides and at every angle.
const char* kUnlitFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv0;
in vec2 vUv1;
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
void main() { fragColor = texture(uMainTex, vUv0) * uColor * vColor; }
)";

// Screen-space UI: positions in pixels, mapped by uScreen (width, height).
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Vertex colour tints the texture, alpha included. In the matching kUiVertex, pixel (0, 0) lands
// at clip (-1, -1), the bottom left corner; on a screen 800 wide, x = 400 lands at 0, the middle.
const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uMainTex;
void main() { fragColor = texture(uMainTex, vUv) * vColor; }
)";

// Takes only the alpha of the texture, as coverage, and the colour from the vertices, so whatever
// colour the glyph texture holds cannot tint the text. Vertex alpha 0.5 at coverage 0.5 gives
// 0.25.
const char* kTextFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uMainTex;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uMainTex, vUv).a); }
)";

// Debug lines: world positions and colours only.
const char* kLineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Passes on the interpolated vertex colour, so a line whose ends differ in colour shows a
// gradient.
const char* kLineFragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace

// The match is exact and case-sensitive: "Lit" or an empty name ends up as Unlit. LitPlain and
// Line are never returned here, so a caller who wants one of them has to choose it itself.
ShaderKind shaderKindFor(const std::string& name) {
  if (name == "lit" || name == "standard") return ShaderKind::Lit;
  if (name == "rider") return ShaderKind::Rider;
  if (name == "bike") return ShaderKind::Bike;
  if (name == "particle") return ShaderKind::Particle;
  if (name == "ui") return ShaderKind::Ui;
  if (name == "text") return ShaderKind::Text;
  return ShaderKind::Unlit;
}

// Must stay in step with fragmentSource. The kinds whose fragment stage starts with LIGHTING need
// kLitVertex, which alone writes vLightFront and its companions. A new lit kind has to be listed
// here, because the default would hand it kMeshVertex and the program would fail to link.
const char* vertexSource(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::Ui:
    case ShaderKind::Text:
      return kUiVertex;
    case ShaderKind::Line:
      return kLineVertex;
    case ShaderKind::Lit:
    case ShaderKind::LitPlain:
    case ShaderKind::Rider:
    case ShaderKind::Bike:
      return kLitVertex;
    default:
      return kMeshVertex;
  }
}

// Names every kind and has no default, so a compiler that checks switches over enums can warn when
// a new kind is added without a source.
const char* fragmentSource(ShaderKind kind) {
  switch (kind) {
    case ShaderKind::Lit:
      return kLitFragment;
    case ShaderKind::LitPlain:
      return kLitPlainFragment;
    case ShaderKind::Rider:
      return kRiderFragment;
    case ShaderKind::Bike:
      return kBikeFragment;
    case ShaderKind::Ui:
      return kUiFragment;
    case ShaderKind::Text:
      return kTextFragment;
    case ShaderKind::Line:
      return kLineFragment;
    case ShaderKind::Unlit:
    case ShaderKind::Particle:
    case ShaderKind::Count:
      return kUnlitFragment;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; it still
  // gets a usable source.
  return kUnlitFragment;
}

// GLSL allows nothing but white space and comments before #version, so this goes ahead of the
// stage source. ES fragment stages have no default precision for floats, which is why that header
// sets one before any float is declared.
std::string versionHeader(bool es) {
  return es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
}

}  // namespace engine::render::gl
