#pragma once
// The tween module's classes declared, for headers that name them without using them.
// Include tween.h to use one.

namespace engine::tween {

class Tween;

}  // namespace engine::tween
