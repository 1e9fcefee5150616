#pragma once
// GLSL sources shared by GL 3.3 core and GL ES 3.0: each is written once in the common subset
// and gets its version line (and ES precision) prepended when compiled.
#include <string>

namespace engine::render::gl {

// LitPlain is "lit" for a material without a main texture: the same look without a texture fetch.
enum class ShaderKind { Lit, LitPlain, Rider, Bike, Unlit, Particle, Ui, Text, Line, Count };

ShaderKind shaderKindFor(const std::string& name);
const char* vertexSource(ShaderKind kind);
const char* fragmentSource(ShaderKind kind);
/// "#version 330 core\n" or "#version 300 es\nprecision highp float;\n".
std::string versionHeader(bool es);

}  // namespace engine::render::gl
