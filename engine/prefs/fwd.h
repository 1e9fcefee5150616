#pragma once
// The prefs module's classes declared, for headers that name them without using them.
// Include prefs.h to use one.

namespace engine {

class Prefs;

}  // namespace engine
