#pragma once
// The math module's structs declared, for headers that name them without using them. The
// vector, quaternion and matrix types are aliases of the math library's: include math.h.

namespace engine {

struct Color;
struct Color32;
struct Rect;
struct Bounds;
struct Ray;
struct Plane;

}  // namespace engine
