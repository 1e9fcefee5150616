#pragma once
// The GL entry points. On the desktop they come from libepoxy, which loads GL 3.3 core or GL ES
// 3.0, whichever the context is; in the browser the context is always WebGL 2 (GL ES 3.0) and
// Emscripten's headers declare it.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::render::gl {

/// True for a desktop GL context, false for GL ES (and WebGL).
inline bool isDesktopGl() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return epoxy_is_desktop_gl();
#endif
}

/// The context's version as major * 10 + minor (33 for GL 3.3, 30 for GL ES 3.0).
inline int contextVersion() {
#ifdef __EMSCRIPTEN__
  return 30;
#else
  return epoxy_gl_version();
#endif
}

}  // namespace engine::render::gl
