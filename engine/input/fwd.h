#pragma once
// The input module's classes declared, for headers that name them without using them.
// Include input.h to use one.

namespace engine {

struct Touch;

namespace input {
struct Event;
class Script;
}  // namespace input

}  // namespace engine
