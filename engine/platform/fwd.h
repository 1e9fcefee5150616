#pragma once
// The platform module's structs declared, for headers that name them without using them.
// Include platform.h to use one.

namespace engine::platform {

struct WindowOptions;
struct FrameTimes;

}  // namespace engine::platform
