#pragma once
// The GL backend lives in its own library, engine_render_gl, so that only what opens a window
// (the platform, the app) links GL; everything else draws through the null backend.
#include "engine/core/result.h"

namespace engine::render {

/// Draw with GL through the context that is current now; fails (and logs why) when there is
/// none or the shaders do not compile, in which case the null backend stays.
Result<> useGlBackend();

}  // namespace engine::render
