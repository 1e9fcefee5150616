#pragma once
// The render module: textures and image files, meshes, materials, cameras, lights, particles,
// lines and the renderer with its backends.
#include "engine/render/camera.h"
#include "engine/render/image_file.h"
#include "engine/render/light.h"
#include "engine/render/line_renderer.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/quality.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/ui_draw.h"
#include "engine/render/virtual_camera.h"
