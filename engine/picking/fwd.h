#pragma once
// The picking module's classes declared, for headers that name them without using them.
// Include picking.h to use one.

namespace engine::picking {

class MouseDownListener;

}  // namespace engine::picking
