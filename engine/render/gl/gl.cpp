/*
 * Builds the GL backend and installs it for drawing, leaving the backend in use untouched when
 * that fails.
 */
#include "engine/render/gl/gl.h"

#include "engine/core/log.h"
#include "engine/render/backend.h"

namespace engine::render {

Result<> useGlBackend() {
  auto gl = detail::makeGlBackend();
  if (!gl) {
    log::error("Renderer: cannot use GL: {}", gl.error());
    return Error{gl.error()};
  }
  detail::setBackend(std::move(*gl));
  return {};
}

}  // namespace engine::render
