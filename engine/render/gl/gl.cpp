/*
 * Builds the GL backend and installs it only on success; a failure is logged and leaves the
 * current backend untouched.
 */
#include "engine/render/gl/gl.h"

#include "engine/core/log.h"
#include "engine/render/backend.h"

namespace engine::render {

bool useGlBackend(std::string* error) {
  std::string why;
  auto gl = detail::makeGlBackend(&why);
  if (!gl) {
    log::error("Renderer: cannot use GL: {}", why);
    if (error) *error = why;
    return false;
  }
  detail::setBackend(std::move(gl));
  return true;
}

}  // namespace engine::render
