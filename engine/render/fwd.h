#pragma once
// The render module's classes declared, for headers that name them without using them.
// Include the defining header (or render.h) to use one.

namespace engine {

class Camera;  // camera.h
class Light;   // light.h
struct RenderSettings;
class LineRenderer;  // line_renderer.h
class Material;      // material.h
class MeshRenderer;
class Mesh;  // mesh.h
class MeshFilter;
class ParticleSystem;  // particles.h
struct ParticleSettings;
struct ParticleBurst;
struct ParticleCollisionSettings;
struct MinMax;
class ParticleStopListener;
class Texture;  // texture.h
class RenderTexture;
struct PixelRect;
class VirtualCamera;  // virtual_camera.h
class VirtualCameraService;
struct LensSettings;

namespace render {
class Renderer;  // renderer.h
struct FrameStats;
struct UiVertex;  // ui_draw.h
struct UiDrawCommand;
struct UiDrawList;
}  // namespace render

}  // namespace engine
